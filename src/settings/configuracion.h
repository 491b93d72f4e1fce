// What the desktop program remembers between runs: the output folder and the
// HTTP proxy. Kept in VARN_DATA.cfg in the current folder, seven lines ended
// by CR LF (a lone LF is read too):
//
//   1  the format number, "1" (any decimal integer is accepted when read)
//   2  datos_scada_archivo   } each value in the scrambled form of codificar:
//   3  proxy_host            } two upper-case hex digits per byte, chained so
//   4  proxy_puerto          } that equal bytes give different pairs; an
//   5  proxy_user            } empty value is an empty line
//   6  empty (a legacy file may carry the scrambled proxy_pass here)
//   7  codificar("1") when the password is remembered, codificar("0") if not
//
// The scrambling needs no key to undo: it only keeps values from being read
// at a glance. The remembered password therefore never goes into the file: it
// lives in the per-user protected store (almacen_claves.h). A legacy line 6 is
// still read, and the next guardar moves that password to the protected store
// (or drops it, when it is not to be remembered) and empties line 6.
//
//   TConfiguracion cfg;
//   cfg.cargar();                       // fields from VARN_DATA.cfg, if any
//   std::string aviso = cfg.TomarAviso();  // show it when not empty
//
// One object per run of the desktop program, used from the window's thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "settings/almacen_claves.h"

namespace varn {

class TConfiguracion {
  public:
    // Over the operating system's protected store.
    TConfiguracion();
    // Over the given store (a program's or a test's own).
    explicit TConfiguracion(std::shared_ptr<TAlmacenClaves> almacen);

    // Fills the fields from `archivo`; when it does not exist nothing
    // changes. Fields are assigned line by line, so on an error the ones
    // read before the failing line hold their new values. Throws:
    //  - ErrorEntradaSalida when the file cannot be read, is not a regular
    //    file (a folder, a FIFO) or is larger than 1 MiB (LeerArchivoEntrada),
    //    or when line 1 is not a decimal integer;
    //  - Excepcion "uros.digHexToInt: caracter inválido \"c\"" for a line
    //    with a character other than 0-9 A-F.
    // When the password is remembered but the protected store cannot be
    // reached, the password is empty and a notice is left for TomarAviso.
    void cargar();

    // Writes every field to `archivo` (through a temporary file renamed over
    // it, so a failed write leaves the previous file whole), then puts
    // proxy_pass into the protected store when it is remembered, or removes
    // the stored one when not. Throws ErrorEntradaSalida when the file cannot
    // be written (the store is then untouched). A store that cannot be
    // reached while the password is to be remembered leaves a notice for
    // TomarAviso; proxy_pass stays in this object for the run.
    void guardar();

    // The notice for the user about a protected store that could not be
    // reached, in plain words (never the password); given once per object:
    // "" afterwards, and "" when nothing failed.
    std::string TomarAviso();

    std::string datos_scada_archivo;
    std::string proxy_host;
    std::string proxy_puerto;
    std::string proxy_user;
    std::string proxy_pass;
    bool proxy_recordar_clave = false;

    std::filesystem::path archivo = "VARN_DATA.cfg";

  private:
    void AvisarAlmacenInaccesible(const std::string& motivo);

    std::shared_ptr<TAlmacenClaves> almacen_;
    std::string aviso_;
    bool avisado_ = false;
};

// True when the proxy host, port, user and password are all non-empty: only
// then does the desktop program hand the proxy to its connection.
bool proxyCompleto(const TConfiguracion& configuracion);

// The chain's starting byte, the same for both directions.
inline constexpr uint8_t kInicioCadena = 0x5A;

// Each byte b, first to last: r ^= (b rotated left by one bit); append r as
// two upper-case hex digits (r starts at kInicioCadena).
std::string codificar(std::string_view valor);

// The inverse of codificar; a trailing odd digit is ignored. Throws as
// digHexToInt.
std::string decodificar(std::string_view linea);

// Value of a text of hex digits ("0"-"9", "A"-"F"), accumulated modulo 2^32.
// Throws as digHexToInt.
int32_t hexToInt(std::string_view texto);

// 0-15 for "0"-"9" and "A"-"F"; any other character (lower case included)
// throws Excepcion "uros.digHexToInt: caracter inválido \"" + c + "\"".
int32_t digHexToInt(char c);

}  // namespace varn
