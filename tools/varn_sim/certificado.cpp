/*
 * Makes a self-signed certificate and its private key, then writes both as PEM. The function
 * generates an EC key and fills an X509 with version, random serial, validity window, and a
 * subject that doubles as issuer. It adds v3 extensions and signs last, because the signature
 * covers every field set before it. The two files go through TArchivoAtomico and are installed
 * together. Each checked OpenSSL step goes through Exigir, which throws with that step's name; the
 * unique_ptr deleters free the key and certificate on every exit path.
 */
#include "certificado.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "support/archivo_atomico.h"

namespace varn::sim {
namespace {

// Deleters so unique_ptr releases OpenSSL objects with their own free functions.
struct LiberarClave {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct LiberarX509 {
    void operator()(X509* p) const { X509_free(p); }
};

// Turns a failed step into std::runtime_error. For example, Exigir(false, "sign") throws
// "certificate: sign".
void Exigir(bool ok, const char* que) {
    if (!ok) throw std::runtime_error(std::string("certificate: ") + que);
}

}  // namespace

ArchivosCertificado CrearCertificado(const std::filesystem::path& carpeta) {
    std::unique_ptr<EVP_PKEY, LiberarClave> clave(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, LiberarX509> x(X509_new());
    Exigir(clave && x, "key");
    // X.509 versions are zero-based, so 2 means v3, which the extensions below require.
    Exigir(X509_set_version(x.get(), 2) == 1, "version");
    // A random serial: clients that cached an earlier certificate of this
    // issuer must not mistake this one for it.
    unsigned char serie[8];
    Exigir(RAND_bytes(serie, sizeof serie) == 1, "serial");
    // Clearing the top bit keeps the serial a positive 64-bit integer once encoded.
    serie[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serie, sizeof serie, nullptr);
    const bool serieOk = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x.get()));
    // The BIGNUM is freed whether or not the conversion succeeded, before Exigir can throw.
    BN_free(bn);
    Exigir(serieOk, "serial");
    // The validity starts an hour in the past, so a client whose clock runs slightly behind still
    // accepts the certificate.
    X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600);
    // 30 days is 2,592,000 seconds.
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 30L * 24 * 3600);
    Exigir(X509_set_pubkey(x.get(), clave.get()) == 1, "public key");
    X509_NAME* nombre = X509_get_subject_name(x.get());
    X509_NAME_add_entry_by_txt(nombre, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // The issuer equals the subject, making the certificate self-signed.
    X509_set_issuer_name(x.get(), nombre);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as both issuer and subject, so extensions that refer to the issuer
    // resolve to the certificate itself.
    X509V3_set_ctx(&ctx, x.get(), x.get(), nullptr, nullptr, 0);
    const std::pair<const char*, const char*> extensiones[] = {
        {"subjectAltName", "DNS:localhost,IP:127.0.0.1"},
        {"basicConstraints", "critical,CA:TRUE"},
        {"keyUsage", "critical,digitalSignature,keyCertSign"},
        {"extendedKeyUsage", "serverAuth"},
    };
    for (const auto& [ext, valor] : extensiones) {
        X509_EXTENSION* e = X509V3_EXT_conf(nullptr, &ctx, ext, valor);
        Exigir(e != nullptr, ext);
        // X509_add_ext stores its own copy, so the temporary extension is freed right after.
        X509_add_ext(x.get(), e, -1);
        X509_EXTENSION_free(e);
    }
    Exigir(X509_sign(x.get(), clave.get(), EVP_sha256()) > 0, "sign");

    ArchivosCertificado a{carpeta / "cert.pem", carpeta / "key.pem"};
    // Both files are written owner-only. Nothing replaces the existing files until InstalarJuntos
    // runs.
    TArchivoAtomico archivoClave(a.clave, {.soloPropietario = true});
    TArchivoAtomico archivoCertificado(a.certificado, {.soloPropietario = true});
    Exigir(PEM_write_PrivateKey(archivoClave.Abrir(), clave.get(), nullptr, nullptr, 0, nullptr,
                                nullptr) == 1,
           "write key");
    Exigir(PEM_write_X509(archivoCertificado.Abrir(), x.get()) == 1, "write certificate");
    // Runs only after both PEM writes succeed. A throw earlier leaves any earlier cert.pem and
    // key.pem in place.
    InstalarJuntos({&archivoClave, &archivoCertificado});
    return a;
}

}  // namespace varn::sim
