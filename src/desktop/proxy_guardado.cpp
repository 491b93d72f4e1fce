/*
 * Checks a typed proxy port and copies the saved proxy onto a query connection, each value
 * trimmed, all four fields cleared when the host is empty.
 */
#include "desktop/proxy_guardado.h"

#include <cstdint>

#include "query/urosx.h"
#include "support/tokenizador.h"

namespace varn {

std::string ErrorPuertoProxy(std::string_view puerto) {
    const std::string_view p = Recortar(puerto);
    if (p.empty()) return {};
    uint32_t valor = 0;
    // Five digits at most keep valor below 100000, so "4294967297" is refused by length before the
    // sum could wrap a uint32_t.
    bool valido = p.size() <= 5;
    for (const char c : p) {
        if (!valido) break;
        valido = c >= '0' && c <= '9';
        valor = valor * 10 + static_cast<uint32_t>(c - '0');
    }
    // "0", "65536" and "99999" pass the digit check but fail the range; "03128" is accepted as
    // 3128.
    if (valido && valor >= 1 && valor <= 65535) return {};
    return "Puerto del servidor proxy no válido: \"" + std::string(puerto) +
           "\". Escriba en el campo Puerto: un número entero entre 1 y 65535 (por ejemplo "
           "3128), o déjelo vacío.";
}

void FijarProxyGuardado(TDBrosxCon& conexion, const std::string& host, const std::string& puerto,
                        const std::string& usuario, const std::string& clave) {
    const std::string h(Recortar(host));
    if (h.empty()) {
        conexion.proxy_host.clear();
        conexion.proxy_puerto.clear();
        conexion.proxy_user.clear();
        conexion.proxy_pass.clear();
        return;
    }
    conexion.proxy_host = h;
    conexion.proxy_puerto = std::string(Recortar(puerto));
    conexion.proxy_user = std::string(Recortar(usuario));
    conexion.proxy_pass = std::string(Recortar(clave));
}

}  // namespace varn
