#include "query/transporte_http.h"

#include <curl/curl.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/causa_sistema.h"
#include "support/plataforma.h"

namespace varn {
namespace {

void IniciarCurl() {
    static std::once_flag una;
    std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct LiberarCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LiberarLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct Recepcion {
    const AjustesPeticion* ajustes;
    CURL* curl;
    std::string* cuerpo;
    uint64_t recibidos = 0;
    bool abandonada = false;   // the receptor refused a piece
    bool excedida = false;     // the body passed limiteBytes
    bool finCabecera = false;  // the last head line received was the blank one
};

// Notes whether the response head ended: a connection closed in the middle
// of the head gives libcurl no error of its own.
size_t RecibirCabecera(char* datos, size_t, size_t n, void* usuario) {
    auto* r = static_cast<Recepcion*>(usuario);
    r->finCabecera =
        (n == 2 && datos[0] == '\r' && datos[1] == '\n') || (n == 1 && datos[0] == '\n');
    return n;
}

size_t Recibir(char* datos, size_t, size_t n, void* usuario) {
    auto* r = static_cast<Recepcion*>(usuario);
    const AjustesPeticion& a = *r->ajustes;
    if (n > a.limiteBytes - r->recibidos) {
        r->excedida = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (a.receptor) {
        if (!a.receptor(std::string_view(datos, n))) {
            r->abandonada = true;
            return CURL_WRITEFUNC_ERROR;
        }
    } else {
        if (r->recibidos == 0) {
            // The announced length (already checked against the cap) is
            // taken at once, so a large reply is not copied while it grows.
            curl_off_t largo = -1;
            curl_easy_getinfo(r->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &largo);
            if (largo > 0) r->cuerpo->reserve(static_cast<size_t>(largo));
        }
        r->cuerpo->append(datos, n);
    }
    r->recibidos += n;
    return n;
}

// "300 s", or "1500 ms" for a deadline that is not a whole number of seconds.
std::string TextoSegundos(long ms) {
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

// "64 MiB" for whole mebibytes, else the number of bytes.
std::string TextoTamano(uint64_t bytes) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

bool LeerArchivo(const std::string& ruta, std::string& destino) {
    std::ifstream f(RutaDeTexto(ruta), std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    destino += ss.str();
    return true;
}

// Where the request says a setting was read ("leído de /etc/varn.ini", "su
// valor por defecto"); empty when it does not say.
std::string DondeSeLeyo(const AjustesPeticion& a, std::string_view clave) {
    for (const auto& [k, donde] : a.origenes) {
        if (k == clave) return donde;
    }
    return {};
}

// True for an https:// address (the scheme is case-insensitive); a URL
// without a scheme is plain HTTP.
bool EsHttps(std::string_view url) {
    constexpr std::string_view kHttps = "https://";
    if (url.size() < kHttps.size()) return false;
    for (size_t i = 0; i < kHttps.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kHttps[i]) return false;
    }
    return true;
}

// The trusted certificates when the request adds some: the system bundle
// that libcurl would use by itself, followed by the extra file. Empty when
// caFile is not set (libcurl then uses its own store). On Windows there is
// no bundle (Schannel reads the Windows store) and this is the extra file
// alone. Returns false with a message when the extra file cannot be read.
bool CertificadosDeConfianza(CURL* c, const AjustesPeticion& a, std::string& bundle,
                             std::string& error) {
    const std::string& extra = a.caFile;
    if (extra.empty()) return true;
    char* sistema = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CAINFO, &sistema) == CURLE_OK && sistema) {
        if (LeerArchivo(sistema, bundle)) bundle += '\n';
    }
    if (!LeerArchivo(extra, bundle)) {
        const std::string donde = DondeSeLeyo(a, "ca_file");
        error = "No se puede leer el archivo de certificados (ca_file) " + extra +
                (donde.empty() ? "" : ", " + donde);
        return false;
    }
    return true;
}

// What a user should check, for the settings `claves`: "; compruebe
// query_host (leído de /etc/varn.ini) y query_port (su valor por defecto)".
// Empty when there is none; a setting whose origin the request does not
// give is named alone.
std::string Consejo(const AjustesPeticion& a, const std::vector<std::string>& claves) {
    if (claves.empty()) return {};
    std::string texto = "; compruebe ";
    for (size_t i = 0; i < claves.size(); ++i) {
        if (i > 0) texto += i + 1 == claves.size() ? " y " : ", ";
        texto += claves[i];
        const std::string donde = DondeSeLeyo(a, claves[i]);
        if (!donde.empty()) texto += " (" + donde + ")";
    }
    return texto;
}

// OpenSSL's verdicts on a peer's certificate (X509_V_ERR_* in
// <openssl/x509_vfy.h>, stable numbers) as libcurl passes them on. Written
// here because a build over another TLS library (Schannel on Windows) has no
// OpenSSL headers; there libcurl reports no verdict and the general cause is
// given.
constexpr long kEmisorDesconocido = 2, kAunNoValido = 9, kVencido = 10, kAutofirmado = 18,
               kAutofirmadoEnCadena = 19, kEmisorLocalDesconocido = 20;

// Why the server's certificate was not trusted.
std::string CausaCertificado(long veredicto) {
    switch (veredicto) {
        case kAutofirmado:
        case kAutofirmadoEnCadena:
            return "el certificado del servidor es autofirmado y no está entre los de confianza";
        case kEmisorLocalDesconocido:
        case kEmisorDesconocido:
            return "el certificado del servidor lo emitió una autoridad que no es de confianza";
        case kVencido:
            return "el certificado del servidor está vencido";
        case kAunNoValido:
            return "el certificado del servidor todavía no es válido (¿fecha del equipo?)";
        default:
            return "el certificado del servidor no es de confianza";
    }
}

// The message of a failed exchange: what failed, then one cause in words,
// then which settings to check and where they were read. plazoAgotadoMs is
// the deadline when it was the deadline that ended it. errorSistema is the
// operating system's error number behind it, or 0; veredictoTls OpenSSL's
// verdict on the peer's certificate, or 0.
std::string DescribirFallo(CURLcode codigo, const AjustesPeticion& a, long plazoAgotadoMs,
                           long errorSistema, long veredictoTls) {
    const std::string proxy = NombreProxy(a.proxyHost, a.proxyPuerto);
    const std::string porSistema = CausaDeRed(errorSistema);
    const std::string consejoServidor = Consejo(a, a.ajustesServidor);
    const std::string consejoProxy =
        "; compruebe el servidor proxy y su puerto en la configuración del programa";
    auto causa = [&porSistema](const char* otra) { return porSistema.empty() ? otra : porSistema; };
    if (!a.proxyHost.empty() && codigo == CURLE_COULDNT_RESOLVE_PROXY) {
        return "No se encuentra el servidor proxy " + proxy + ": su nombre no existe en el DNS" +
               consejoProxy;
    }
    if (!a.proxyHost.empty() && codigo == CURLE_COULDNT_CONNECT) {
        return "No se puede conectar con el servidor proxy " + proxy + ": " +
               causa("el servidor proxy no acepta la conexión") + consejoProxy;
    }
    switch (codigo) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return "No se encuentra el servidor de " + a.url + ": su nombre no existe en el DNS" +
                   Consejo(a, a.ajustesServidor.empty()
                                  ? a.ajustesServidor
                                  : std::vector<std::string>{a.ajustesServidor.front()});
        case CURLE_COULDNT_CONNECT:
            return "No se puede conectar con " + a.url + ": " +
                   causa("el servidor no acepta la conexión") + consejoServidor;
        case CURLE_OPERATION_TIMEDOUT:
            if (plazoAgotadoMs > 0) {
                return "Plazo de " + TextoSegundos(plazoAgotadoMs) + " agotado con " + a.url +
                       ": el servidor no terminó de responder a tiempo" +
                       Consejo(a, {"plazo_segundos"});
            }
            return "Tiempo de espera agotado con " + a.url +
                   ": el servidor no envió nada durante " +
                   TextoSegundos(a.tiempoEsperaMs > 0 ? a.tiempoEsperaMs
                                                      : kTiempoEsperaPorDefectoMs) +
                   consejoServidor;
        case CURLE_PARTIAL_FILE:
            return "Respuesta incompleta de " + a.url +
                   ": la conexión se cerró antes de recibir todo lo anunciado";
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return "Respuesta incompleta de " + a.url + ": " + causa("la conexión se interrumpió");
        case CURLE_GOT_NOTHING:
            return "Respuesta incompleta de " + a.url +
                   ": el servidor cerró la conexión sin responder";
        case CURLE_PEER_FAILED_VERIFICATION:
            return "No se pudo verificar la conexión segura con " + a.url + ": " +
                   CausaCertificado(veredictoTls) + Consejo(a, {"ca_file"});
        case CURLE_SSL_CACERT_BADFILE:
            return "No se pudo verificar la conexión segura con " + a.url +
                   ": no se pudieron cargar los certificados de confianza" +
                   Consejo(a, {"ca_file"});
        case CURLE_SSL_CONNECT_ERROR:
            return "No se pudo verificar la conexión segura con " + a.url +
                   ": falló la negociación TLS (¿el servidor habla HTTPS en ese puerto?)" +
                   consejoServidor;
        default:
            // Rare failures keep libcurl's own name for them: it is what a
            // support person can look up.
            return "Falló la petición HTTP a " + a.url + ": error de libcurl " +
                   std::to_string(static_cast<int>(codigo)) + " (" + curl_easy_strerror(codigo) +
                   ")";
    }
}

}  // namespace

ResultadoPeticion TransporteHttp::Ejecutar() const {
    IniciarCurl();
    const AjustesPeticion& a = ajustes_;
    ResultadoPeticion r;
    std::unique_ptr<CURL, LiberarCurl> c(curl_easy_init());
    if (!c) {
        r.error = "No se pudo preparar el cliente HTTP";
        return r;
    }
    CURL* h = c.get();
    Recepcion recepcion{&a, h, &r.cuerpo};

    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_URL, a.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_DEFAULT_PROTOCOL, "http");
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 0L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION,
                     a.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Recibir);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &recepcion);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, RecibirCabecera);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &recepcion);

    // Time-outs: see the header for how "per socket operation" is mapped.
    const long ms = a.tiempoEsperaMs > 0 ? a.tiempoEsperaMs : kTiempoEsperaPorDefectoMs;
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, ms);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, (ms + 999) / 1000);
    if (!a.errorAjustes.empty()) {
        r.error = a.errorAjustes;
        return r;
    }
    const long plazoMs = a.plazoMs;
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, plazoMs);

    // Size: a Content-Length above the cap is refused before the body comes;
    // Recibir stops any body that grows past it.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(a.limiteBytes));

    // TLS: always verified; ca_file adds to the system's store.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // The extra certificates matter only to HTTPS: an unreadable ca_file
    // must not stop a plain HTTP exchange.
    std::string bundle;
    if (EsHttps(a.url) && !CertificadosDeConfianza(h, a, bundle, r.error)) return r;
    curl_blob blob{};
    blob.data = bundle.data();
    blob.len = bundle.size();
    blob.flags = CURL_BLOB_NOCOPY;
#ifdef _WIN32
    // Schannel checks revocation where the certificate names a list, and
    // lets a certificate without one (a private CA's) through.
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
#endif
    if (!bundle.empty()) curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);

    // Proxy: "" switches off the environment's proxies for a direct request.
    if (a.proxyHost.empty()) {
        curl_easy_setopt(h, CURLOPT_PROXY, "");
    } else {
        long puerto = 8080;
        if (!a.proxyPuerto.empty()) {
            const char* fin = a.proxyPuerto.data() + a.proxyPuerto.size();
            auto [p, ec] = std::from_chars(a.proxyPuerto.data(), fin, puerto);
            if (ec != std::errc() || p != fin || puerto < 1 || puerto > 65535) {
                r.error = "Puerto del servidor proxy no válido: " + a.proxyPuerto;
                r.fallaDelProxy = true;
                return r;
            }
        }
        curl_easy_setopt(h, CURLOPT_PROXY, a.proxyHost.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYPORT, puerto);
        curl_easy_setopt(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        if (!a.proxyUsuario.empty()) {
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, a.proxyUsuario.c_str());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, a.proxyClave.c_str());
            curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        }
    }

    // Headers.
    curl_slist* lista = nullptr;
    auto agregar = [&lista](const std::string& linea) {
        if (curl_slist* n = curl_slist_append(lista, linea.c_str())) lista = n;
    };
    if (!a.tipoContenido.empty()) agregar("Content-Type: " + a.tipoContenido);
    if (a.keepAlive) {
        agregar("Connection: keep-alive");
        if (a.keepAliveSegundos > 0) agregar("Keep-Alive: " + std::to_string(a.keepAliveSegundos));
    } else {
        agregar("Connection: close");
    }
    agregar("Expect:");
    std::unique_ptr<curl_slist, LiberarLista> cabeceras(lista);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, lista);
    if (!a.agenteUsuario.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, a.agenteUsuario.c_str());

    // Method and body.
    if (a.metodo == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, a.cuerpo.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(a.cuerpo.size()));
        if (a.metodo != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, a.metodo.c_str());
    }

    const auto inicio = std::chrono::steady_clock::now();
    CURLcode codigo = curl_easy_perform(h);
#ifdef _WIN32
    // With Schannel a CA file given to libcurl replaces the Windows store
    // instead of adding to it. So ca_file (the reason it is set: a private
    // authority) is tried first, and a certificate it could not verify is
    // checked again against the Windows store alone, on a new connection:
    // the handshake failed before any request was sent.
    if (codigo == CURLE_PEER_FAILED_VERIFICATION && !bundle.empty() && recepcion.recibidos == 0) {
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, nullptr);
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        codigo = curl_easy_perform(h);
    }
#endif
    const auto transcurridoMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - inicio)
                                    .count();
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.estadoHttp);
    const char* tipo = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &tipo) == CURLE_OK && tipo) {
        r.tipoContenido = tipo;
    }
    if (codigo == CURLE_OK && recepcion.finCabecera) {
        r.transporteOk = true;
        return r;
    }
    if (codigo == CURLE_OK) {
        r.error = "Respuesta incompleta de " + a.url + ": la cabecera no terminó";
    } else if (recepcion.excedida || codigo == CURLE_FILESIZE_EXCEEDED) {
        r.error = "La respuesta de " + a.url + " supera el límite de " + TextoTamano(a.limiteBytes);
    } else if (recepcion.abandonada) {
        r.error = "Se abandonó la recepción de la respuesta de " + a.url;
    } else {
        // The stall rule and the deadline give the same code: the clock tells.
        const bool plazo = transcurridoMs + 50 >= plazoMs;
        long errorSistema = 0, veredictoTls = 0, respuestaProxy = 0;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &errorSistema);
        curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &veredictoTls);
        curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &respuestaProxy);
        if (!a.proxyHost.empty() && respuestaProxy >= 400) {
            // The proxy answered the tunnel request with a refusal.
            r.error = "El servidor proxy " + NombreProxy(a.proxyHost, a.proxyPuerto) +
                      " rechazó la conexión con " + a.url + " (HTTP " +
                      std::to_string(respuestaProxy) + ")";
            r.fallaDelProxy = true;
        } else {
            r.error = DescribirFallo(codigo, a, plazo ? plazoMs : 0, errorSistema, veredictoTls);
            r.fallaDelProxy = !a.proxyHost.empty() && (codigo == CURLE_COULDNT_RESOLVE_PROXY ||
                                                       codigo == CURLE_COULDNT_CONNECT);
        }
    }
    // What arrived of a failed exchange is not a reply.
    std::string().swap(r.cuerpo);
    return r;
}

std::string NombreProxy(const std::string& host, const std::string& puerto) {
    return host + ":" + (puerto.empty() ? "8080" : puerto);
}

}  // namespace varn
