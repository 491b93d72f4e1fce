// A self-signed certificate for the login service, made with OpenSSL's
// library: CN localhost, subjectAltName DNS:localhost and IP:127.0.0.1, valid
// from an hour ago for 30 days, an EC P-256 key. Clients trust it only
// through ca_file.
#pragma once

#include <filesystem>

namespace varn::sim {

struct ArchivosCertificado {
    std::filesystem::path certificado, clave;  // cert.pem, key.pem
};

// Writes cert.pem and key.pem (mode 0600) into an existing folder, replacing
// earlier regular files, both together once both are complete. Throws
// std::runtime_error naming what failed (ErrorEntradaSalida for the files).
ArchivosCertificado CrearCertificado(const std::filesystem::path& carpeta);

}  // namespace varn::sim
