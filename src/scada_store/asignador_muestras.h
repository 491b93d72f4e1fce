// Allocator of the sample vectors of daily windows.
//
// Two things make opening a day cheap when a cursor walks a month:
//  - construct() without a value default-initialises, so resizing a vector
//    of plain records does not zero memory that a read is about to fill;
//  - large blocks (a day of samples, >= 1 MiB) are rounded up to whole
//    2 MiB units, aligned to 2 MiB, and up to sixteen released blocks are kept
//    per thread for the next day, so a new day neither calls the system
//    allocator nor faults in fresh pages. The kept blocks are freed when the
//    thread ends.
// Small vectors go through std::allocator unchanged. Thread-safe: each
// thread has its own kept blocks, and a block may be freed on any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace varn {
namespace detalle {

inline constexpr std::size_t kBloqueGrande = std::size_t{1} << 20;
inline constexpr std::size_t kUnidadBloque = std::size_t{1} << 21;
inline constexpr std::align_val_t kAlineacionBloque{kUnidadBloque};

// Released large blocks kept for reuse by the same thread.
class BloquesGuardados {
  public:
    ~BloquesGuardados() {
        for (int i = 0; i < n_; ++i) ::operator delete(bloque_[i], tam_[i], kAlineacionBloque);
        n_ = 0;
        cerrado_ = true;  // a vector released later (at exit) frees its block directly
    }
    void* Tomar(std::size_t tam) {
        for (int i = 0; i < n_; ++i) {
            if (tam_[i] == tam) {
                void* p = bloque_[i];
                --n_;
                bloque_[i] = bloque_[n_];
                tam_[i] = tam_[n_];
                return p;
            }
        }
        return ::operator new(tam, kAlineacionBloque);
    }
    void Devolver(void* p, std::size_t tam) noexcept {
        if (!cerrado_ && n_ < kMax) {
            bloque_[n_] = p;
            tam_[n_] = tam;
            ++n_;
        } else {
            ::operator delete(p, tam, kAlineacionBloque);
        }
    }

  private:
    // A job steps one cursor per measure (each holding up to two days) plus one
    // for the deviation column: keep enough blocks for all of them.
    static constexpr int kMax = 16;
    void* bloque_[kMax] = {};
    std::size_t tam_[kMax] = {};
    int n_ = 0;
    bool cerrado_ = false;
};

// Defined once, in asignador_muestras.cpp: an inline thread_local object with
// a constructor gets one initialisation function per translation unit from
// MinGW, and the Windows link then fails on their multiple definitions.
extern thread_local BloquesGuardados tBloques;

inline std::size_t TamBloque(std::size_t bytes) {
    return (bytes + kUnidadBloque - 1) / kUnidadBloque * kUnidadBloque;
}

}  // namespace detalle

template <class T>
struct AsignadorMuestras : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <class U>
    struct rebind {
        using other = AsignadorMuestras<U>;
    };
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < detalle::kBloqueGrande) return std::allocator<T>::allocate(n);
        return static_cast<T*>(detalle::tBloques.Tomar(detalle::TamBloque(bytes)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < detalle::kBloqueGrande) {
            std::allocator<T>::deallocate(p, n);
        } else {
            detalle::tBloques.Devolver(p, detalle::TamBloque(bytes));
        }
    }
};

}  // namespace varn
