#include "desktop/proxy_guardado.h"

#include <gtest/gtest.h>

#include "query/urosx.h"

namespace varn {
namespace {

// A port is empty or a whole number 1-65535 (blanks around it are dropped,
// as they are when the proxy is applied); anything else is refused with a
// message that names the field and repeats what was typed.
TEST(ProxyGuardado, PuertoDelProxy) {
    for (const char* bueno : {"", "  ", "1", "3128", " 8080 ", "65535", "03128"}) {
        EXPECT_EQ(ErrorPuertoProxy(bueno), "") << '"' << bueno << '"';
    }
    for (const char* malo : {"abc99999", "0", "65536", "99999", "123456", "-1", "+80", "31 28",
                             "3128x", "8o80", "4294967297"}) {
        const std::string e = ErrorPuertoProxy(malo);
        EXPECT_NE(e.find("Puerto"), std::string::npos) << malo;
        EXPECT_NE(e.find(std::string("\"") + malo + "\""), std::string::npos) << e;
        EXPECT_NE(e.find("1 y 65535"), std::string::npos) << e;
    }
}

// The saved values reach the connection trimmed; a host left empty is a
// direct connection whatever else was saved, and a proxy without user and
// password is a proxy all the same.
TEST(ProxyGuardado, FijarEnLaConexion) {
    TDBrosxCon c("127.0.0.1", "80", "/scripts/rosx.php", "");
    FijarProxyGuardado(c, " proxy.local ", "3128 ", "", "");
    EXPECT_EQ(c.proxy_host, "proxy.local");
    EXPECT_EQ(c.proxy_puerto, "3128");
    EXPECT_EQ(c.proxy_user, "");
    EXPECT_EQ(c.proxy_pass, "");

    FijarProxyGuardado(c, "proxy.local", "3128", " ana ", " c ñ ");
    EXPECT_EQ(c.proxy_user, "ana");
    EXPECT_EQ(c.proxy_pass, "c ñ");

    FijarProxyGuardado(c, "  ", "3128", "ana", "clave");
    EXPECT_EQ(c.proxy_host, "");
    EXPECT_EQ(c.proxy_puerto, "");
    EXPECT_EQ(c.proxy_user, "");
    EXPECT_EQ(c.proxy_pass, "");
}

}  // namespace
}  // namespace varn
