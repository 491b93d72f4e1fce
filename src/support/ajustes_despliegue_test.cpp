/*
 * Tests for AjustesDespliegue, which gathers deployment settings from an ini file and from VARN_
 * environment variables, with the environment winning over the file. Cargar reads a file, while
 * AplicarIni (text plus a source name) and AplicarEntorno can each be applied to an object on
 * their own. Each bad value throws Excepcion with a message naming the key, where it was read and
 * the accepted range, and DondeSeLeyo reports that source afterwards. All tests share the process
 * environment through prueba::FijarEntorno, so each one sets the variables it relies on before
 * loading and clears them afterwards.
 */
#include "support/ajustes_despliegue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "comun/entorno.h"
#include "support/errores.h"

namespace varn {
namespace {

// A file mixing what a hand-edited ini may hold: CRLF line ends, comments starting with # and ;, a
// section header, spaces around =, a quoted value and an unknown key. All of it must load without
// error.
TEST(AjustesDespliegue, IniYEntorno) {
    const auto dir = std::filesystem::temp_directory_path() / "varn_ajustes_test";
    std::filesystem::create_directories(dir);
    const auto ini = dir / "varn.ini";
    // The stream is opened in binary mode so the CR characters reach the parser as written rather
    // than being translated.
    std::ofstream(ini, std::ios::binary) << "\xEF\xBB\xBF# comentario\r\n[servicios]\r\n"
                                         << "query_host = http://consultas.ejemplo\r\n"
                                         << "archive_host=\"127.0.0.1:8081\"\r\n; otro\r\n"
                                         << "psp = secreto\r\nclave_desconocida = 1\r\n";
    // VARN_QUERY_PORT is cleared so the default port is what gets checked, and VARN_PSP is set so
    // it can override the psp that the file also sets.
    prueba::FijarEntorno("VARN_QUERY_PORT", nullptr);
    prueba::FijarEntorno("VARN_PSP", "del_entorno");
    const AjustesDespliegue a = AjustesDespliegue::Cargar(ini);
    // Cleared right after loading, since the environment is process-wide and later tests would
    // otherwise read it.
    prueba::FijarEntorno("VARN_PSP", nullptr);
    EXPECT_EQ(a.query_host, "http://consultas.ejemplo");
    // Neither the file nor the environment sets query_port, so this is the value the object starts
    // with.
    EXPECT_EQ(a.query_port, "80");
    // The surrounding quotes are stripped from the stored value.
    EXPECT_EQ(a.archive_host, "127.0.0.1:8081");
    EXPECT_EQ(a.archive_code, "qxv");
    // The file says secreto but the environment wins, because Cargar applies the environment after
    // the file.
    EXPECT_EQ(a.psp, "del_entorno");
    EXPECT_FALSE(a.home.empty());
    EXPECT_EQ(a.origen, ini);
    EXPECT_EQ(a.descargas_simultaneas, 4);
}

// A varn.ini saved in Windows ANSI: read as Windows-1252, its values come
// back as UTF-8, and standard error says so in one line.
TEST(AjustesDespliegue, IniEnAnsiDeWindows) {
    const auto dir = std::filesystem::temp_directory_path() / "varn_ajustes_ansi_test";
    std::filesystem::create_directories(dir);
    const auto ini = dir / "varn.ini";
    // The comment line and the archive_code value contain bytes that are not valid UTF-8, which is
    // what triggers the fallback reading.
    std::ofstream(ini, std::ios::binary) << "; configuraci\xF3n\r\narchive_code = c\xF3"
                                         << "d\x80\r\n";
    prueba::FijarEntorno("VARN_ARCHIVE_CODE", nullptr);
    // Standard error is captured before Cargar so the one-line warning it prints can be compared
    // exactly, including the path.
    testing::internal::CaptureStderr();
    const AjustesDespliegue a = AjustesDespliegue::Cargar(ini);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Aviso: el archivo de ajustes " + ini.string() +
                  " no está en UTF-8; se leyó como Windows-1252 (ANSI)\n");
    // The expected value is the same text re-encoded as UTF-8, written as escaped bytes.
    EXPECT_EQ(a.archive_code,
              "c\xC3\xB3"
              "d\xE2\x82\xAC");
    std::filesystem::remove_all(dir);
}

// descargas_simultaneas from the file and from the environment: a whole
// number from 1 to 16, anything else an error that names the key and where
// it was read.
TEST(AjustesDespliegue, DescargasSimultaneas) {
    struct {
        const char* valor;
        int esperado;  // 0: an error
    } casos[] = {{"1", 1},  {"4", 4},   {" 16 ", 16}, {"+2", 2}, {"0", 0},   {"-3", 0},
                 {"17", 0}, {"abc", 0}, {"4x", 0},    {"", 0},   {"2.5", 0}, {"99999999999", 0}};
    prueba::FijarEntorno("VARN_DESCARGAS_SIMULTANEAS", nullptr);
    for (const auto& c : casos) {
        // A fresh pair for each case: a is fed through the file path and b through the
        // environment, so neither sees the other's value.
        AjustesDespliegue a;
        AjustesDespliegue b;
        prueba::FijarEntorno("VARN_DESCARGAS_SIMULTANEAS", c.valor);
        if (c.esperado > 0) {
            // The accepted cases use spaces around = and the rejected ones below use none, which
            // covers both spellings of a line.
            a.AplicarIni(std::string("descargas_simultaneas = ") + c.valor + "\n", "x.ini");
            EXPECT_EQ(a.descargas_simultaneas, c.esperado) << c.valor;
            b.AplicarEntorno();
            EXPECT_EQ(b.descargas_simultaneas, c.esperado) << c.valor;
        } else {
            try {
                a.AplicarIni(std::string("descargas_simultaneas=") + c.valor + "\n", "x.ini");
                ADD_FAILURE() << c.valor;
            } catch (const Excepcion& e) {
                const std::string m = e.what();
                EXPECT_NE(m.find("descargas_simultaneas de x.ini"), std::string::npos) << m;
                EXPECT_NE(m.find("de 1 a 16"), std::string::npos) << m;
                // The message ends with the raw value in quotes. For "" it ends with two quote
                // marks, so even an empty value is shown.
                EXPECT_TRUE(m.ends_with(std::string("\"") + c.valor + "\"")) << m;
            }
            try {
                b.AplicarEntorno();
                ADD_FAILURE() << c.valor;
            } catch (const Excepcion& e) {
                const std::string m = e.what();
                // From the environment the source is given as the variable's name instead of a
                // file name.
                EXPECT_NE(m.find("descargas_simultaneas (variable de entorno "
                                 "VARN_DESCARGAS_SIMULTANEAS)"),
                          std::string::npos)
                    << m;
            }
        }
    }
    prueba::FijarEntorno("VARN_DESCARGAS_SIMULTANEAS", nullptr);
}

// hilos: the number of cores by default, 1 to 64 from the file or the
// environment, anything else an error naming the key and its range.
TEST(AjustesDespliegue, Hilos) {
    prueba::FijarEntorno("VARN_HILOS", nullptr);
    // hardware_concurrency may return 0 when unknown, and the clamp then yields 1. A machine with
    // 128 cores gets 64.
    EXPECT_EQ(AjustesDespliegue{}.hilos,
              std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 64));
    struct {
        const char* valor;
        int esperado;  // 0: an error
    } casos[] = {{"1", 1},  {" 64 ", 64}, {"3", 3},   {"0", 0},
                 {"65", 0}, {"-1", 0},    {"dos", 0}, {"", 0}};
    for (const auto& c : casos) {
        AjustesDespliegue a, b;
        prueba::FijarEntorno("VARN_HILOS", c.valor);
        if (c.esperado > 0) {
            a.AplicarIni(std::string("hilos = ") + c.valor + "\n", "x.ini");
            b.AplicarEntorno();
            EXPECT_EQ(a.hilos, c.esperado) << c.valor;
            EXPECT_EQ(b.hilos, c.esperado) << c.valor;
            continue;
        }
        try {
            a.AplicarIni(std::string("hilos = ") + c.valor + "\n", "x.ini");
            ADD_FAILURE() << c.valor;
        } catch (const Excepcion& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("hilos de x.ini debe ser un número entero de 1 a 64"),
                      std::string::npos)
                << m;
        }
        // Only the exception type is checked for the environment; its wording is covered for other
        // keys in PuertoYSinDatosSeComprueban.
        EXPECT_THROW(b.AplicarEntorno(), Excepcion) << c.valor;
    }
    prueba::FijarEntorno("VARN_HILOS", nullptr);
}

// query_port and sin_datos_es_error are checked like descargas_simultaneas,
// in the file and in the environment; an empty port is left to the scheme.
TEST(AjustesDespliegue, PuertoYSinDatosSeComprueban) {
    const struct {
        const char* clave;
        const char* entorno;
        const char* valor;
        const char* rango;  // empty: accepted
    } casos[] = {
        {"query_port", "VARN_QUERY_PORT", "8080", ""},
        {"query_port", "VARN_QUERY_PORT", "", ""},
        {"query_port", "VARN_QUERY_PORT", "0", "un número entero de 1 a 65535"},
        {"query_port", "VARN_QUERY_PORT", "65536", "un número entero de 1 a 65535"},
        {"query_port", "VARN_QUERY_PORT", "80;", "un número entero de 1 a 65535"},
        {"sin_datos_es_error", "VARN_SIN_DATOS_ES_ERROR", "1", ""},
        {"sin_datos_es_error", "VARN_SIN_DATOS_ES_ERROR", "0", ""},
        {"sin_datos_es_error", "VARN_SIN_DATOS_ES_ERROR", "2", "0 (no) o 1 (sí)"},
        {"sin_datos_es_error", "VARN_SIN_DATOS_ES_ERROR", "si", "0 (no) o 1 (sí)"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.clave) + "=" + c.valor);
        // The whole message is compared, in the form: El ajuste <key> de <source> debe ser
        // <range>: "<value>".
        const std::string desdeArchivo = std::string("El ajuste ") + c.clave +
                                         " de x.ini debe ser " + c.rango + ": \"" + c.valor + "\"";
        const std::string desdeEntorno = std::string("El ajuste ") + c.clave +
                                         " (variable de entorno " + c.entorno + ") debe ser " +
                                         c.rango + ": \"" + c.valor + "\"";
        AjustesDespliegue a, b;
        prueba::FijarEntorno(c.entorno, c.valor);
        // A non-empty rango marks a case that must be refused.
        if (*c.rango) {
            try {
                a.AplicarIni(std::string(c.clave) + " = " + c.valor + "\n", "x.ini");
                ADD_FAILURE();
            } catch (const Excepcion& e) {
                EXPECT_EQ(e.what(), desdeArchivo);
            }
            try {
                b.AplicarEntorno();
                ADD_FAILURE();
            } catch (const Excepcion& e) {
                EXPECT_EQ(e.what(), desdeEntorno);
            }
        } else {
            a.AplicarIni(std::string(c.clave) + " = " + c.valor + "\n", "x.ini");
            b.AplicarEntorno();
            if (std::string(c.clave) == "query_port") {
                EXPECT_EQ(a.query_port, c.valor);
                EXPECT_EQ(b.query_port, c.valor);
            } else {
                // Only "1" turns the flag on, and "0" turns it off. Anything else was refused
                // above.
                EXPECT_EQ(a.sin_datos_es_error, *c.valor == '1');
                EXPECT_EQ(b.sin_datos_es_error, *c.valor == '1');
            }
        }
        // Cleared after each case so the next key's case, and later tests, start from an unset
        // variable.
        prueba::FijarEntorno(c.entorno, nullptr);
    }
}

// The policy for holes: off by default; each part checked in the file and
// in the environment, a bad value an error naming the key and what it must be.
TEST(AjustesDespliegue, PoliticaDeHuecosSeComprueba) {
    // A default object has the hole policy off: no gap limit, no minimum coverage, and failed days
    // stop the job.
    const AjustesDespliegue porDefecto;
    EXPECT_EQ(porDefecto.hueco_maximo_minutos, 0);
    EXPECT_EQ(porDefecto.cobertura_minima, 0);
    EXPECT_FALSE(porDefecto.dia_fallido_marcar);
    const std::string minutos = "un número entero de minutos de 0 (sin límite) a 525600";
    const std::string porcentaje = "un porcentaje entero de 0 (desactivada) a 100";
    const std::string dia =
        "detener (el trabajo se detiene en el primer día que no se puede bajar) o marcar (el "
        "trabajo sigue y esos días quedan sin datos)";
    const struct {
        const char* clave;
        const char* entorno;
        const char* valor;
        int esperado;       // the value read, when accepted
        std::string rango;  // empty: accepted
    } casos[] = {
        {"hueco_maximo_minutos", "VARN_HUECO_MAXIMO_MINUTOS", "90", 90, ""},
        {"hueco_maximo_minutos", "VARN_HUECO_MAXIMO_MINUTOS", "525600", 525600, ""},
        {"hueco_maximo_minutos", "VARN_HUECO_MAXIMO_MINUTOS", "525601", 0, minutos},
        {"hueco_maximo_minutos", "VARN_HUECO_MAXIMO_MINUTOS", "-5", 0, minutos},
        {"hueco_maximo_minutos", "VARN_HUECO_MAXIMO_MINUTOS", "1.5", 0, minutos},
        {"cobertura_minima", "VARN_COBERTURA_MINIMA", "0", 0, ""},
        {"cobertura_minima", "VARN_COBERTURA_MINIMA", "100", 100, ""},
        {"cobertura_minima", "VARN_COBERTURA_MINIMA", "101", 0, porcentaje},
        {"cobertura_minima", "VARN_COBERTURA_MINIMA", "80%", 0, porcentaje},
        {"dia_fallido", "VARN_DIA_FALLIDO", "marcar", 1, ""},
        {"dia_fallido", "VARN_DIA_FALLIDO", "detener", 0, ""},
        {"dia_fallido", "VARN_DIA_FALLIDO", "seguir", 0, dia},
        {"dia_fallido", "VARN_DIA_FALLIDO", "", 0, dia},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.clave) + "=" + c.valor);
        AjustesDespliegue a, b;
        prueba::FijarEntorno(c.entorno, c.valor);
        if (!c.rango.empty()) {
            try {
                a.AplicarIni(std::string(c.clave) + " = " + c.valor + "\n", "x.ini");
                ADD_FAILURE();
            } catch (const Excepcion& e) {
                EXPECT_EQ(e.what(), std::string("El ajuste ") + c.clave + " de x.ini debe ser " +
                                        c.rango + ": \"" + c.valor + "\"");
            }
            try {
                b.AplicarEntorno();
                ADD_FAILURE();
            } catch (const Excepcion& e) {
                EXPECT_EQ(e.what(), std::string("El ajuste ") + c.clave + " (variable de entorno " +
                                        c.entorno + ") debe ser " + c.rango + ": \"" + c.valor +
                                        "\"");
            }
        } else {
            a.AplicarIni(std::string(c.clave) + " = " + c.valor + "\n", "x.ini");
            b.AplicarEntorno();
            // The same checks run on both objects. The field to read is chosen by key, with the
            // boolean dia_fallido_marcar compared as 0 or 1 (marcar gives 1).
            for (const AjustesDespliegue* x : {&a, &b}) {
                const int leido = std::string(c.clave) == "hueco_maximo_minutos"
                                      ? x->hueco_maximo_minutos
                                  : std::string(c.clave) == "cobertura_minima"
                                      ? x->cobertura_minima
                                      : static_cast<int>(x->dia_fallido_marcar);
                EXPECT_EQ(leido, c.esperado);
            }
            // A value accepted from the file is recorded against the source name passed to
            // AplicarIni.
            EXPECT_EQ(a.DondeSeLeyo(c.clave), "x.ini");
        }
        prueba::FijarEntorno(c.entorno, nullptr);
    }
}

// Messages that ask the user to check a setting say where it was read.
TEST(AjustesDespliegue, DondeSeLeyoCadaClave) {
    prueba::FijarEntorno("VARN_QUERY_PORT", nullptr);
    prueba::FijarEntorno("VARN_QUERY_HOST", nullptr);
    // ca_file is set both in the file and in the environment, and the environment is applied
    // second, so it is what DondeSeLeyo reports.
    prueba::FijarEntorno("VARN_CA_FILE", "/etc/ca.pem");
    AjustesDespliegue a;
    a.AplicarIni("query_host = x\nca_file = /otro.pem\n", "/etc/varn/varn.ini");
    a.AplicarEntorno();
    prueba::FijarEntorno("VARN_CA_FILE", nullptr);
    EXPECT_EQ(a.DondeSeLeyo("query_host"), "/etc/varn/varn.ini");
    EXPECT_EQ(a.DondeSeLeyo("ca_file"), "la variable de entorno VARN_CA_FILE");
    // A key set by neither source is reported as coming from its default.
    EXPECT_EQ(a.DondeSeLeyo("query_port"), "su valor por defecto");
}

TEST(AjustesDespliegue, ErroresClaros) {
    AjustesDespliegue a;
    try {
        // Requerido on a key with no value throws, naming both the key and the variable that could
        // supply it.
        a.Requerido("login_host");
        FAIL();
    } catch (const Excepcion& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("login_host"), std::string::npos) << m;
        EXPECT_NE(m.find("VARN_LOGIN_HOST"), std::string::npos) << m;
    }
    // A line with a key but no = is an error, not an empty value.
    EXPECT_THROW(a.AplicarIni("query_host\n", "x.ini"), Excepcion);
    EXPECT_THROW(AjustesDespliegue::Cargar("/nonexistent/varn.ini"), Excepcion);
}

TEST(AjustesDespliegue, PlazoSegundos) {
    AjustesDespliegue a;
    // plazo_segundos is text that PlazoSegundos parses on each call. Untouched, it yields 600.
    EXPECT_EQ(a.PlazoSegundos(), 600);
    const struct {
        const char* texto;
        long segundos;  // 0: refused
    } casos[] = {
        {"1", 1},   {"86400", 86400}, {"", 0},   {"0", 0},     {"-5", 0},
        {"1.5", 0}, {"2s", 0},        {" 3", 0}, {"86401", 0}, {"99999999999999999999", 0},
    };
    for (const auto& c : casos) {
        a.plazo_segundos = c.texto;
        if (c.segundos > 0) {
            EXPECT_EQ(a.PlazoSegundos(), c.segundos) << c.texto;
            continue;
        }
        try {
            a.PlazoSegundos();
            ADD_FAILURE() << "accepted: " << c.texto;
        } catch (const Excepcion& e) {
            // The error names the environment variable even though the value was set directly on
            // the field.
            EXPECT_NE(std::string(e.what()).find("VARN_PLAZO_SEGUNDOS"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + c.texto + "\""),
                      std::string::npos)
                << e.what();
        }
    }
    // An empty file sets nothing, so the timeout here can come only from the environment applied
    // by Cargar.
    const auto vacio = std::filesystem::temp_directory_path() / "varn_ajustes_vacio.ini";
    std::ofstream(vacio, std::ios::binary).flush();
    prueba::FijarEntorno("VARN_PLAZO_SEGUNDOS", "2");
    const AjustesDespliegue b = AjustesDespliegue::Cargar(vacio);
    prueba::FijarEntorno("VARN_PLAZO_SEGUNDOS", nullptr);
    EXPECT_EQ(b.PlazoSegundos(), 2);
}

}  // namespace
}  // namespace varn
