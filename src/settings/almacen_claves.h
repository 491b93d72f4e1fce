// The per-user protected store that keeps the remembered proxy password:
// the operating system's credential store, one fixed entry. On Linux the
// Secret Service, reached through qtkeychain (service "varn_data", key
// "proxy_pass"); on Windows the Credential Manager, called directly (generic
// credential "varn_data/proxy_pass"). Never a file of ours, never a
// plain-text fallback.
//
// The password is kept as the bytes it is (no character-set conversion).
// Failures come back as values, never as exceptions, with a short reason that
// never carries the password.
//
// The system store waits for each request in a local event loop (bounded by
// a time limit), so it needs a QCoreApplication (or QApplication) in the
// process; without one every request reports the store as unreachable (on
// Windows too, where the calls need no loop, so programs behave alike). An
// object serves the thread that calls it.
#pragma once

#include <memory>
#include <string>

namespace varn {

class TAlmacenClaves {
  public:
    enum class Estado { Correcto, SinEntrada, Inaccesible };
    struct Lectura {
        Estado estado = Estado::Inaccesible;
        std::string clave;   // with Correcto
        std::string motivo;  // with Inaccesible
    };

    virtual ~TAlmacenClaves() = default;

    // The stored password; SinEntrada when the store holds none.
    virtual Lectura Leer() = 0;
    // Replaces the stored password. Returns "" on success, else the reason.
    virtual std::string Guardar(const std::string& clave) = 0;
    // Removes the stored password; an entry that does not exist is not a
    // failure. Returns "" on success, else the reason.
    virtual std::string Borrar() = 0;
};

// The operating system's store.
std::shared_ptr<TAlmacenClaves> AlmacenClavesDelSistema();

// The platform's own store behind AlmacenClavesDelSistema, which checks for
// the application object before each request; defined once per platform
// (almacen_claves_qtkeychain.cpp, almacen_claves_windows.cpp).
std::shared_ptr<TAlmacenClaves> AlmacenClavesDeLaPlataforma();

// A store held in this object's memory: for programs and tests that must not
// reach the user's real store.
class AlmacenClavesEnMemoria : public TAlmacenClaves {
  public:
    Lectura Leer() override;
    std::string Guardar(const std::string& clave) override;
    std::string Borrar() override;

    bool tieneClave = false;
    std::string clave;
};

}  // namespace varn
