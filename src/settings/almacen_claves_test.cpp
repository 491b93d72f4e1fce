// The remembered password in the operating system's store. On Linux
// LlaveroReal runs only inside a private D-Bus session with an unlocked
// gnome-keyring (CTest starts it through tests/comun/con_llavero.sh), and
// SinServicioSecreto points D-Bus at nothing, as on a machine without a
// secret service. On Windows LlaveroReal uses the user's Credential Manager
// (under Wine, the prefix's), and SinServicioSecreto does not apply.
#include "settings/almacen_claves.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "comun/carpeta_temporal.h"
#include "comun/entorno.h"
#include "settings/configuracion.h"

namespace varn {
namespace {

using prueba::CarpetaTemporal;
using prueba::LeerArchivo;

// The store waits in a Qt event loop: the suite runs with an application
// object, as the desktop program does.
class ConAplicacion : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char nombre[] = "settings_tests";
        static char* argv[] = {nombre, nullptr};
        app_ = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
    TConfiguracion Nueva() {
        TConfiguracion c;
        c.archivo = carpeta_ / "VARN_DATA.cfg";
        return c;
    }
    std::string Archivo() const { return LeerArchivo(carpeta_ / "VARN_DATA.cfg"); }

    inline static QCoreApplication* app_ = nullptr;
    CarpetaTemporal carpeta_{"llavero"};
};

using LlaveroReal = ConAplicacion;
using SinServicioSecreto = ConAplicacion;

// Without an application object every request of the system store reports
// it unreachable, on every platform, and reaches nothing.
TEST(AlmacenSinAplicacion, TodaPeticionEsInaccesible) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const std::string motivo = "el programa no inició su objeto de aplicación";
    auto sistema = AlmacenClavesDelSistema();
    const TAlmacenClaves::Lectura l = sistema->Leer();
    EXPECT_EQ(l.estado, TAlmacenClaves::Estado::Inaccesible);
    EXPECT_EQ(l.motivo, motivo);
    EXPECT_EQ(sistema->Guardar("x"), motivo);
    EXPECT_EQ(sistema->Borrar(), motivo);
}

TEST_F(LlaveroReal, RecuerdaLaClaveFueraDelArchivo) {
    auto sistema = AlmacenClavesDelSistema();
    sistema->Borrar();
    ASSERT_EQ(sistema->Leer().estado, TAlmacenClaves::Estado::SinEntrada)
        << sistema->Leer().motivo << " (on Linux, run through con_llavero.sh)";

    const std::string clave = "cl@ve &=+#% ñ\xFF";
    {
        TConfiguracion c = Nueva();
        c.proxy_host = "proxy";
        c.proxy_pass = clave;
        c.proxy_recordar_clave = true;
        c.guardar();
        EXPECT_EQ(c.TomarAviso(), "");
    }
    EXPECT_EQ(Archivo(),
              "1\r\n\r\n" + codificar("proxy") + "\r\n\r\n\r\n\r\n" + codificar("1") + "\r\n");
    {
        TConfiguracion c = Nueva();
        c.cargar();
        EXPECT_EQ(c.proxy_pass, clave);
        EXPECT_EQ(c.proxy_host, "proxy");
        EXPECT_EQ(c.TomarAviso(), "");

        // No longer remembered: the store forgets it, this run keeps it.
        c.proxy_recordar_clave = false;
        c.guardar();
        EXPECT_EQ(c.proxy_pass, clave);
    }
    EXPECT_EQ(sistema->Leer().estado, TAlmacenClaves::Estado::SinEntrada);
    TConfiguracion c = Nueva();
    c.cargar();
    EXPECT_EQ(c.proxy_pass, "");
    EXPECT_EQ(sistema->Borrar(), "");  // nothing to remove is not a failure
}

TEST_F(LlaveroReal, ClaveAntiguaPasaAlAlmacen) {
    AlmacenClavesDelSistema()->Borrar();
    prueba::EscribirArchivo(
        carpeta_ / "VARN_DATA.cfg",
        "1\r\n\r\n\r\n\r\n\r\n" + codificar("vieja") + "\r\n" + codificar("1") + "\r\n");
    TConfiguracion c = Nueva();
    c.cargar();
    EXPECT_EQ(c.proxy_pass, "vieja");
    c.guardar();
    EXPECT_EQ(Archivo(), "1\r\n\r\n\r\n\r\n\r\n\r\n" + codificar("1") + "\r\n");
    const auto l = AlmacenClavesDelSistema()->Leer();
    EXPECT_EQ(l.estado, TAlmacenClaves::Estado::Correcto) << l.motivo;
    EXPECT_EQ(l.clave, "vieja");
    AlmacenClavesDelSistema()->Borrar();
}

TEST_F(SinServicioSecreto, AjustesSeCarganYGuardanIgualYSeAvisaUnaVez) {
    prueba::Entorno bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/varn_bus");
    const auto l = AlmacenClavesDelSistema()->Leer();
    ASSERT_EQ(l.estado, TAlmacenClaves::Estado::Inaccesible);

    const std::string clave = "s3creta-única";
    TConfiguracion c = Nueva();
    c.datos_scada_archivo = "/datos";
    c.proxy_host = "proxy";
    c.proxy_pass = clave;
    c.proxy_recordar_clave = true;
    c.guardar();
    EXPECT_EQ(Archivo(), "1\r\n" + codificar("/datos") + "\r\n" + codificar("proxy") +
                             "\r\n\r\n\r\n\r\n" + codificar("1") + "\r\n");
    const std::string aviso = c.TomarAviso();
    EXPECT_NE(aviso.find("almacén de contraseñas"), std::string::npos) << aviso;
    EXPECT_EQ(aviso.find(clave), std::string::npos);
    EXPECT_EQ(c.TomarAviso(), "");
    c.guardar();
    EXPECT_EQ(c.TomarAviso(), "");   // once per run
    EXPECT_EQ(c.proxy_pass, clave);  // kept in memory for the run

    TConfiguracion otra = Nueva();
    otra.cargar();
    EXPECT_EQ(otra.datos_scada_archivo, "/datos");
    EXPECT_EQ(otra.proxy_host, "proxy");
    EXPECT_TRUE(otra.proxy_recordar_clave);
    EXPECT_EQ(otra.proxy_pass, "");
    EXPECT_NE(otra.TomarAviso(), "");

    // Not remembering needs no store: no notice.
    TConfiguracion sin = Nueva();
    sin.proxy_recordar_clave = false;
    sin.guardar();
    EXPECT_EQ(sin.TomarAviso(), "");
}

}  // namespace
}  // namespace varn
