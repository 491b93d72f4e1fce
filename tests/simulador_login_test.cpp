// End-to-end test of varn_sim's login service, on the shared simulator: over
// TLS, verified with the simulator's certificate, the token for the right
// password only.
#include <gtest/gtest.h>

#include <utility>

#include "query/codificacion_url.h"
#include "simulador_compartido.h"

namespace varn {
namespace {

using prueba::kClave;
using prueba::kToken;
using prueba::Sim;

TEST(Simulador, LoginPorTlsDaElTokenConLaClaveCorrecta) {
    const std::string host = Sim().Valor("login_host");
    const int puerto = std::stoi(host.substr(host.find(':') + 1));
    auto pedir = [&](const std::string& usuario, const std::string& clave, bool conCa) {
        httplib::SSLClient c("127.0.0.1", puerto);
        if (conCa) c.set_ca_cert_path(Sim().Valor("ca_file").c_str());
        c.enable_server_certificate_verification(true);
        c.set_connection_timeout(5);
        return c.Get(
            ("/rpc.php?xf=login&usuario=" + UrlEncode(usuario) + "&pass=" + UrlEncode(clave))
                .c_str());
    };
    auto r = pedir("analista", kClave, true);
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_NE(r->body.find(std::string("<pasaporte>") + kToken + "</pasaporte>"), std::string::npos)
        << r->body;

    for (const auto& [usuario, clave] : std::vector<std::pair<std::string, std::string>>{
             {"analista", "cl@ve &=+#%"}, {"analista", ""}, {"otro", kClave}, {"", ""}}) {
        auto m = pedir(usuario, clave, true);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->body.find("<pasaporte>"), std::string::npos) << usuario << "/" << clave;
        EXPECT_NE(m->status, 200);
    }
    // Without the simulator's certificate as CA the connection is refused.
    EXPECT_FALSE(pedir("analista", kClave, false));
}

}  // namespace
}  // namespace varn
