#include "series/parametros.h"

#include <gtest/gtest.h>

#include "comun/carpeta_temporal.h"
#include "support/errores.h"
#include "support/fechas.h"

namespace varn {
namespace {

using prueba::CarpetaTemporal;
using prueba::EscribirArchivo;
using prueba::LeerArchivo;

TEST(Parametros, EjemploEscritoByteAByteYLeido) {
    CarpetaTemporal dir("parametros");
    const std::string archivo = (dir / "c25_params.txt").string();
    EscribirParametros(archivo, DiaDeFecha(2023, 1, 1), DiaDeFecha(2023, 1, 31), 10, true,
                       {0, 1}, {1201, 1305}, {"Potencia activa", "Dir viento"});
    EXPECT_EQ(LeerArchivo(archivo),
              "2023-01-01\tDía_Desde.\r\n"
              "2023-01-31\tDías Hasta (inclusive).\r\n"
              "10\tminutos entre muestras.\r\n"
              "1\tGenerar ODS.\r\n"
              "2\tCantidad de medidas.\r\n"
              "Para cada medida un renglón con:\r\n"
              "EsAngulo{0|1}\tnid_Medida\tNombre_Serie\r\n"
              "0\t1201\tPotencia activa\r\n"
              "1\t1305\tDir viento\r\n");
    const TParametrosLote p = LeerParametros(archivo);
    EXPECT_EQ(p.diaDesde, 44927);
    EXPECT_EQ(p.diaHasta, 44957);
    EXPECT_EQ(p.minutos, 10);
    EXPECT_TRUE(p.generarODS);
    EXPECT_EQ(p.esAngulo, (TDAOfBoolean{0, 1}));
    EXPECT_EQ(p.nidMedida, (TDAofNInt{1201, 1305}));
    EXPECT_EQ(p.nombreSerie, (TDAofString{"Potencia_activa", "Dir_viento"}));
}

TEST(Parametros, LineasEditadasAMano) {
    CarpetaTemporal dir("parametros");
    const auto archivo = dir / "p.txt";
    // Blanks instead of TABs, LF line ends, a time of day after the date, and
    // a half day that rounds to the even day.
    EscribirArchivo(archivo,
                    "2023-01-05 12:00\tDía_Desde.\n"
                    "2023-01-06 12:00 Días Hasta\n"
                    "60 minutos\n0\n1\nx\ny\n"
                    "0 1201   Potencia  activa  \n");
    const TParametrosLote p = LeerParametros(archivo.string());
    EXPECT_EQ(p.diaDesde, DiaDeFecha(2023, 1, 5));
    EXPECT_EQ(p.diaHasta, DiaDeFecha(2023, 1, 6));
    EXPECT_EQ(p.minutos, 60);
    EXPECT_FALSE(p.generarODS);
    EXPECT_EQ(p.nidMedida, (TDAofNInt{1201}));
    EXPECT_EQ(p.esAngulo, (TDAOfBoolean{0}));
    EXPECT_EQ(p.nombreSerie, (TDAofString{"Potencia__activa"}));
}

TEST(Parametros, SinMedidas) {
    CarpetaTemporal dir("parametros");
    const std::string archivo = (dir / "p.txt").string();
    EscribirParametros(archivo, 44927, 44927, 10, false, {}, {}, {});
    const std::string texto = LeerArchivo(archivo);
    EXPECT_EQ(std::count(texto.begin(), texto.end(), '\n'), 7);
    const TParametrosLote p = LeerParametros(archivo);
    EXPECT_TRUE(p.nidMedida.empty());
    EXPECT_TRUE(p.nombreSerie.empty());
}

TEST(Parametros, ArchivosMalFormados) {
    CarpetaTemporal dir("parametros");
    const std::string cabecera = "2023-01-01\tx\r\n2023-01-31\tx\r\n10\tx\r\n1\tx\r\n";
    struct Caso {
        const char* nombre;
        std::string texto;
    } casos[] = {
        {"cuenta no entera", cabecera + "dos\tCantidad\r\na\r\nb\r\n0\t1\tx\r\n"},
        {"mas medidas que renglones", cabecera + "2000000000\tx\r\na\r\nb\r\n0\t1\tx\r\n"},
        {"identificador ausente", cabecera + "1\tx\r\na\r\nb\r\n0\r\n"},
        {"archivo corto", "2023-01-01\tx\r\n"},
    };
    for (const auto& c : casos) {
        EscribirArchivo(dir / "p.txt", c.texto);
        EXPECT_THROW(LeerParametros((dir / "p.txt").string()), ErrorConversion) << c.nombre;
    }
    EscribirArchivo(dir / "p.txt", cabecera + "-1\tx\r\na\r\nb\r\n");
    EXPECT_THROW(LeerParametros((dir / "p.txt").string()), Excepcion);
    EXPECT_THROW(LeerParametros((dir / "no_existe.txt").string()), ErrorEntradaSalida);
    EXPECT_THROW(EscribirParametros((dir / "falta" / "p.txt").string(), 1, 1, 1, false, {}, {},
                                    {}),
                 ErrorEntradaSalida);
}

}  // namespace
}  // namespace varn
