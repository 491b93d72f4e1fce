#include "query/transporte_http.h"

#include <curl/curl.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>

#include "support/ajustes_despliegue.h"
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

// The trusted certificates when the deployment adds some: the system bundle
// that libcurl would use by itself, followed by the extra file. Empty when
// ca_file is not set (libcurl then uses its own store). On Windows there is
// no bundle (Schannel reads the Windows store) and this is the extra file
// alone. Returns false with a message when the extra file cannot be read.
bool CertificadosDeConfianza(CURL* c, std::string& bundle, std::string& error) {
    std::string extra;
    try {
        extra = Ajustes().ca_file;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    if (extra.empty()) return true;
    char* sistema = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CAINFO, &sistema) == CURLE_OK && sistema) {
        if (LeerArchivo(sistema, bundle)) bundle += '\n';
    }
    if (!LeerArchivo(extra, bundle)) {
        error = "No se puede leer el archivo de certificados (ca_file) " + extra;
        return false;
    }
    return true;
}

// The message of a failed exchange: what failed, then libcurl's detail.
// plazoAgotadoMs is the deadline when it was the deadline that ended it.
// errorSistema is the operating system's error number behind it, or 0.
std::string DescribirFallo(CURLcode codigo, const char* detalle, const AjustesPeticion& a,
                           long plazoAgotadoMs, long errorSistema) {
    const std::string proxy = NombreProxy(a.proxyHost, a.proxyPuerto);
    std::string texto;
    if (!a.proxyHost.empty() && codigo == CURLE_COULDNT_RESOLVE_PROXY) {
        texto = "No se encuentra el servidor proxy " + proxy;
    } else if (!a.proxyHost.empty() && codigo == CURLE_COULDNT_CONNECT) {
        texto = "No se puede conectar con el servidor proxy " + proxy;
    } else if (codigo == CURLE_COULDNT_RESOLVE_HOST) {
        texto = "No se encuentra el servidor de " + a.url;
    } else if (codigo == CURLE_COULDNT_CONNECT) {
        texto = "No se puede conectar con " + a.url;
    } else if (codigo == CURLE_OPERATION_TIMEDOUT && plazoAgotadoMs > 0) {
        texto = "Plazo de " + TextoSegundos(plazoAgotadoMs) + " agotado con " + a.url;
    } else if (codigo == CURLE_OPERATION_TIMEDOUT) {
        texto = "Tiempo de espera agotado con " + a.url;
    } else if (codigo == CURLE_PARTIAL_FILE || codigo == CURLE_RECV_ERROR ||
               codigo == CURLE_GOT_NOTHING) {
        texto = "Respuesta incompleta de " + a.url;
    } else if (codigo == CURLE_PEER_FAILED_VERIFICATION || codigo == CURLE_SSL_CACERT_BADFILE ||
               codigo == CURLE_SSL_CONNECT_ERROR) {
        texto = "No se pudo verificar la conexión segura con " + a.url;
    } else {
        texto = "Falló la petición HTTP a " + a.url;
    }
    texto += ": ";
    texto += (detalle && *detalle) ? detalle : curl_easy_strerror(codigo);
    // libcurl's text does not always say what the system said ("Connection
    // refused", "Connection reset by peer"): add it when missing.
    if (errorSistema != 0) {
        const std::string sistema = std::system_category().message(static_cast<int>(errorSistema));
        if (texto.find(sistema) == std::string::npos) texto += " - " + sistema;
    }
    return texto;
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
    char detalle[CURL_ERROR_SIZE] = {};
    Recepcion recepcion{&a, h, &r.cuerpo};

    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detalle);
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
    const long ms = a.tiempoEsperaMs > 0 ? a.tiempoEsperaMs : 90000;
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, ms);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, (ms + 999) / 1000);
    long plazoMs = a.plazoMs;
    if (plazoMs <= 0) {
        try {
            plazoMs = Ajustes().PlazoSegundos() * 1000;
        } catch (const std::exception& e) {
            r.error = e.what();
            return r;
        }
    }
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, plazoMs);

    // Size: a Content-Length above the cap is refused before the body comes;
    // Recibir stops any body that grows past it.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(a.limiteBytes));

    // TLS: always verified; ca_file adds to the system's store.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    std::string bundle;
    if (!CertificadosDeConfianza(h, bundle, r.error)) return r;
    curl_blob blob{};
    blob.data = bundle.data();
    blob.len = bundle.size();
    blob.flags = CURL_BLOB_NOCOPY;
#ifdef _WIN32
    // Schannel checks revocation where the certificate names a list, and
    // lets a certificate without one (a private CA's) through.
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
#else
    if (!bundle.empty()) curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
#endif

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
    // instead of adding to it. So the store alone is tried first, and only a
    // certificate it could not verify is checked again against ca_file, on
    // a new connection: the handshake failed before any request was sent.
    if (codigo == CURLE_PEER_FAILED_VERIFICATION && !bundle.empty() && recepcion.recibidos == 0) {
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        detalle[0] = '\0';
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
        long errorSistema = 0;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &errorSistema);
        r.error = DescribirFallo(codigo, detalle, a, plazo ? plazoMs : 0, errorSistema);
        r.fallaDelProxy = !a.proxyHost.empty() && (codigo == CURLE_COULDNT_RESOLVE_PROXY ||
                                                   codigo == CURLE_COULDNT_CONNECT);
    }
    // What arrived of a failed exchange is not a reply.
    std::string().swap(r.cuerpo);
    return r;
}

std::string NombreProxy(const std::string& host, const std::string& puerto) {
    return host + ":" + (puerto.empty() ? "8080" : puerto);
}

}  // namespace varn
