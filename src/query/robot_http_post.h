// Sends one HTML-style form to a web address and stores the reply body in a
// file, whatever the HTTP status. The daily archive download uses it:
//
//   TRobotHttpPost robot(host + "/zeros/getvhdiario.php");
//   robot.AgregarParametro("p", codigo);
//   robot.AgregarParametro("m", nidMedida);
//   if (!robot.Ejecutar("POST", carpeta / "x.zip")) use(robot.ultimoError);
//
// The request is always direct (no proxy), HTTP/1.0, form-encoded, with a
// 90 s time-out per socket operation, the deployment's overall deadline
// (plazo_segundos) and a body of at most kLimiteFormularioBytes. One object
// per download, used by one thread; objects on different threads do not
// share anything.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varn {

// The largest reply a form post accepts: a daily archive is a few hundred KiB.
inline constexpr uint64_t kLimiteFormularioBytes = uint64_t{64} << 20;

class TRobotHttpPost {
  public:
    explicit TRobotHttpPost(std::string url_) : url(std::move(url_)) {}

    // Sets field nombre (compared without letter case): an existing field
    // keeps its position and takes the new value; otherwise it is appended.
    void AgregarParametro(std::string_view nombre, std::string_view valor);
    // The same with the value written as a decimal integer ("-5").
    void AgregarParametro(std::string_view nombre, int32_t valor);

    // "name=value" pairs in field order, each part through UrlEncodeForm,
    // joined by "&"; "" for no field.
    std::string Cuerpo() const;

    // Creates the folder chain of archivo when missing, deletes archivo and
    // creates it empty, then sends the form with the given method and writes
    // the reply body into the file as it arrives. Returns true when the whole
    // reply is in the file. A request that fails (unreachable host, a reply
    // cut short, the deadline passed, more than kLimiteFormularioBytes) throws
    // nothing: it returns false with the reason in ultimoError and leaves the
    // file empty, never holding part of a reply. A folder or file that cannot
    // be created, deleted or written throws ErrorEntradaSalida (and a file
    // that cannot be written is emptied as well).
    bool Ejecutar(std::string_view metodo, const std::filesystem::path& archivo);

    std::string url;
    std::vector<std::string> nombres;
    std::vector<std::string> valores;
    std::string ultimoError;    // why the last Ejecutar returned false
    long estadoHttp = 0;        // the last reply's HTTP status (0: none arrived)
    std::string tipoContenido;  // the last reply's Content-Type ("" when none)
};

}  // namespace varn
