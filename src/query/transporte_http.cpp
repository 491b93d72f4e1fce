#include "query/transporte_http.h"

#include <curl/curl.h>

#include <charconv>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "support/ajustes_despliegue.h"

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
    std::string* cuerpo;
    bool abandonada = false;
};

size_t Recibir(char* datos, size_t, size_t n, void* usuario) {
    auto* r = static_cast<Recepcion*>(usuario);
    if (r->ajustes->receptor) {
        if (!r->ajustes->receptor(std::string_view(datos, n))) {
            r->abandonada = true;
            return CURL_WRITEFUNC_ERROR;
        }
    } else {
        r->cuerpo->append(datos, n);
    }
    return n;
}

bool LeerArchivo(const std::string& ruta, std::string& destino) {
    std::ifstream f(ruta, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    destino += ss.str();
    return true;
}

// The trusted certificates when the deployment adds some: the system bundle
// that libcurl would use by itself, followed by the extra file. Empty when
// ca_file is not set (libcurl then uses its own store). Returns false with a
// message when the extra file cannot be read.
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

std::string DescribirFallo(CURLcode codigo, const char* detalle, const AjustesPeticion& a) {
    const std::string proxy = a.proxyHost + ":" + (a.proxyPuerto.empty() ? "8080" : a.proxyPuerto);
    std::string texto;
    if (!a.proxyHost.empty() && codigo == CURLE_COULDNT_RESOLVE_PROXY) {
        texto = "No se encuentra el servidor proxy " + proxy;
    } else if (!a.proxyHost.empty() && codigo == CURLE_COULDNT_CONNECT) {
        texto = "No se puede conectar con el servidor proxy " + proxy;
    } else if (codigo == CURLE_COULDNT_RESOLVE_HOST) {
        texto = "No se encuentra el servidor de " + a.url;
    } else if (codigo == CURLE_COULDNT_CONNECT) {
        texto = "No se puede conectar con " + a.url;
    } else if (codigo == CURLE_OPERATION_TIMEDOUT) {
        texto = "Tiempo de espera agotado con " + a.url;
    } else if (codigo == CURLE_PEER_FAILED_VERIFICATION || codigo == CURLE_SSL_CACERT_BADFILE ||
               codigo == CURLE_SSL_CONNECT_ERROR) {
        texto = "No se pudo verificar la conexión segura con " + a.url;
    } else {
        texto = "Falló la petición HTTP a " + a.url;
    }
    texto += " (";
    texto += (detalle && *detalle) ? detalle : curl_easy_strerror(codigo);
    texto += ")";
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
    Recepcion recepcion{&a, &r.cuerpo};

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

    // Time-outs: see the header for how "per socket operation" is mapped.
    const long ms = a.tiempoEsperaMs > 0 ? a.tiempoEsperaMs : 90000;
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, ms);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, (ms + 999) / 1000);

    // TLS: always verified; ca_file adds to the system's store.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    std::string bundle;
    if (!CertificadosDeConfianza(h, bundle, r.error)) return r;
    curl_blob blob{};
    if (!bundle.empty()) {
        blob.data = bundle.data();
        blob.len = bundle.size();
        blob.flags = CURL_BLOB_NOCOPY;
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    }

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

    const CURLcode codigo = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.estadoHttp);
    if (codigo == CURLE_OK) {
        r.transporteOk = true;
    } else if (recepcion.abandonada) {
        r.error = "Se abandonó la recepción de la respuesta de " + a.url;
    } else {
        r.error = DescribirFallo(codigo, detalle, a);
    }
    return r;
}

}  // namespace varn
