// Writing an output file so that its readers see either the previous content
// or the complete new one, never a part of it.
//
// The content goes to a temporary file created beside the destination (same
// folder, so the final rename stays on one file system); it replaces the
// destination only when it is complete, with one rename. A failure at any
// point before that leaves the destination as it was and the temporary file
// removed.
//
// A destination that exists and is not a regular file (a folder, a device, a
// FIFO, a symbolic link) is refused: replacing it would destroy something that
// was never an output of ours (as root, /dev/full would become a plain file).
//
// Every output of the system goes through here: series files, workbooks,
// daily files, parameters files, settings files, the simulator's ini.
// An object serves one output and one thread.
//
//   TArchivoAtomico salida(destino);
//   std::FILE* f = salida.Abrir();
//   ... fwrite(f) ...
//   salida.Instalar();
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace varn {

class TArchivoAtomico {
  public:
    // Checks the destination (ErrorEntradaSalida when it exists and is not a
    // regular file) and names a temporary file beside it. Nothing is created
    // yet.
    explicit TArchivoAtomico(std::filesystem::path destino);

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
    // that name is never followed) and opens it for binary writing. The
    // FILE* stays owned by this object. Throws ErrorEntradaSalida.
    std::FILE* Abrir();

    // Closes the temporary file when it was opened here (a failed close, or
    // a write error seen by the stream, is an error), checks the destination
    // again and renames the temporary file over it. Throws
    // ErrorEntradaSalida naming the destination; the destination is then
    // untouched.
    void Instalar();

    // Closes and removes the temporary file; the destination is untouched.
    // Safe to call more than once.
    void Descartar() noexcept;

  private:
    std::filesystem::path destino_;
    std::filesystem::path temporal_;
    std::FILE* f_ = nullptr;
    bool instalado_ = false;
};

// Throws ErrorEntradaSalida when `ruta` exists and is not a regular file
// (a symbolic link counts as not regular, whatever it points to).
void ExigirArchivoRegularOAusente(const std::filesystem::path& ruta);

// Writes `contenido` to `destino` through a TArchivoAtomico.
void EscribirArchivoAtomico(const std::filesystem::path& destino, std::string_view contenido);

}  // namespace varn
