// Writing an output file so that its readers see either the previous content
// or the complete new one, never a part of it.
//
// The content goes to a temporary file created beside the destination (same
// folder, so the final rename stays on one file system); it replaces the
// destination only when it is complete, with one rename. A failure at any
// point before that leaves the destination as it was and the temporary file
// removed. The temporary file has a short name of its own (temporales.h),
// whatever the destination's name; the first output written into a folder by
// a process also removes from that folder the temporary files of runs that
// died before they could remove their own.
//
// A destination that exists and is not a regular file (a folder, a device, a
// FIFO, a symbolic link) is refused: replacing it would destroy something that
// was never an output of ours (as root, /dev/full would become a plain file).
//
// Every output of the system goes through here: series files, workbooks,
// daily files, parameters files, code lists, settings files, the simulator's
// ini and certificate. Outputs that belong together (a series file and its
// workbook copy) are written to their temporary files first and installed
// together by InstalarJuntos once all of them are complete.
// An object serves one output and one thread.
//
//   TArchivoAtomico salida(destino);
//   std::FILE* f = salida.Abrir();
//   ... fwrite(f) ...
//   salida.Instalar();
#pragma once

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace varn {

struct TOpcionesSalida {
    // Create the destination's missing parent folders (when the object is
    // made); otherwise a missing folder fails at Abrir.
    bool crearCarpetas = false;
    // The file is readable and writable by its owner only (it holds a secret).
    bool soloPropietario = false;
};

class TArchivoAtomico {
  public:
    // Checks the destination (ErrorEntradaSalida when it exists and is not a
    // regular file), creates its folders when asked (ErrorEntradaSalida
    // "No se puede crear la carpeta: ..." on failure) and names a temporary
    // file beside it. The temporary file itself is not created yet.
    explicit TArchivoAtomico(std::filesystem::path destino, TOpcionesSalida opciones = {});
    // A name held as text goes through RutaDeTexto (support/plataforma.h):
    // text turned into a path directly is read in the ANSI code page on
    // Windows, and a name such as "año" would come out garbled.
    explicit TArchivoAtomico(const std::string& destino, TOpcionesSalida opciones = {}) = delete;
    explicit TArchivoAtomico(const char* destino, TOpcionesSalida opciones = {}) = delete;

    // Closes and removes the temporary file unless Instalar() succeeded.
    ~TArchivoAtomico();

    TArchivoAtomico(const TArchivoAtomico&) = delete;
    TArchivoAtomico& operator=(const TArchivoAtomico&) = delete;

    const std::filesystem::path& Destino() const { return destino_; }

    // The temporary file's path, for writers that open files by name
    // (libzip): they must create it themselves and close it before
    // Instalar().
    const std::filesystem::path& Temporal() const { return temporal_; }

    // Creates the temporary file (exclusively: an existing file or link of
    // that name is never followed) and opens it for binary writing; later
    // calls return the same stream. The FILE* stays owned by this object.
    // Throws ErrorEntradaSalida naming the destination.
    std::FILE* Abrir();

    // Closes the temporary file when it is open, so that it can be read back
    // before it is installed. A failed close, or a write error seen by the
    // stream, throws ErrorEntradaSalida naming the destination and discards
    // the temporary file. Nothing happens when it is not open.
    void Cerrar();

    // Cerrar(), then checks the destination again and renames the temporary
    // file over it. Throws ErrorEntradaSalida naming the destination; the
    // destination is then untouched and the temporary file removed.
    void Instalar();

    // Closes and removes the temporary file; the destination is untouched.
    // Safe to call more than once.
    void Descartar() noexcept;

  private:
    friend void InstalarJuntos(std::initializer_list<TArchivoAtomico*> salidas);
    void Renombrar();

    std::filesystem::path destino_;
    std::filesystem::path temporal_;
    TOpcionesSalida opciones_;
    std::FILE* f_ = nullptr;
    bool instalado_ = false;
};

// Installs outputs that belong together: closes every temporary file and
// checks every destination first, and only when all of them passed renames
// them in the given order. Any failure before the renames throws
// ErrorEntradaSalida and installs none of them (their temporary files are
// removed). Only a failing rename itself (the folder vanished or turned
// read-only meanwhile) can leave the earlier ones installed.
//   InstalarJuntos({&serie, &libro});
void InstalarJuntos(std::initializer_list<TArchivoAtomico*> salidas);

// Throws ErrorEntradaSalida when `ruta` exists and is not a regular file
// (a symbolic link counts as not regular, whatever it points to).
void ExigirArchivoRegularOAusente(const std::filesystem::path& ruta);

// Writes `contenido` to `destino` through a TArchivoAtomico.
//   EscribirArchivoAtomico("c25_params.txt", texto);
void EscribirArchivoAtomico(const std::filesystem::path& destino, std::string_view contenido,
                            TOpcionesSalida opciones = {});

}  // namespace varn
