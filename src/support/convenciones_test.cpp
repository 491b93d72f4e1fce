#include "support/convenciones.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace varn {
namespace {

// Each test starts from the start-up state with the given system conventions
// and puts the defaults back afterwards.
class Convenciones : public ::testing::Test {
  protected:
    void TearDown() override { RegistrarConvencionesSistema(TConvenciones{}); }

    static TConvenciones Sistema() {
        TConvenciones s;
        s.separadorMiles = '.';
        s.separadorDecimal = ',';
        s.separadorFecha = '.';
        s.formatoFechaCorta = "d/M/yy";
        s.formatoFechaLarga = "dddd, d' de 'MMMM' de 'yyyy";
        s.separadorLista = ';';
        return s;
    }
};

TEST_F(Convenciones, RegistroNormalizaLaFechaCortaYElSeparador) {
    struct Caso {
        const char* corta;
        char separador;
        const char* registrada;
        char separadorRegistrado;
    } casos[] = {
        {"d/M/yy", '.', "d/M/yyyy", '/'},
        {"dd-MM-y", '.', "dd-MM-yyyy", '-'},
        {"yy.MM.dd", '.', "yyyy.MM.dd", '.'},
        {"yyyy/MM/dd", '-', "yyyy/MM/dd", '/'},
        {"dd.MM.yyy", '.', "dd.MM.yyyy", '.'},
        {"d M", ' ', "d M", ' '},  // no year at all: unchanged
    };
    for (const auto& c : casos) {
        TConvenciones s;
        s.formatoFechaCorta = c.corta;
        s.separadorFecha = c.separador;
        RegistrarConvencionesSistema(s);
        EXPECT_EQ(ConvencionesSistema().formatoFechaCorta, c.registrada) << c.corta;
        EXPECT_EQ(ConvencionesSistema().separadorFecha, c.separadorRegistrado) << c.corta;
        // The process keeps running with the given ones until a restore.
        EXPECT_EQ(ConvencionesActuales(), s) << c.corta;
    }
}

TEST_F(Convenciones, SeccionesAnidadasYForzar) {
    const TConvenciones sistema = Sistema();
    RegistrarConvencionesSistema(sistema);
    TConvenciones esperadaSistema = sistema;
    esperadaSistema.formatoFechaCorta = "d/M/yyyy";
    esperadaSistema.separadorFecha = '/';

    ActivarFormatoEstandar();
    ActivarFormatoEstandar();
    TConvenciones estandar = ConvencionesActuales();
    EXPECT_EQ(estandar.separadorMiles, ' ');
    EXPECT_EQ(estandar.separadorDecimal, '.');
    EXPECT_EQ(estandar.separadorFecha, '-');
    EXPECT_EQ(estandar.formatoFechaCorta, "yyyy-MM-dd");
    EXPECT_EQ(estandar.formatoFechaLarga, "yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(estandar.separadorLista, ';');  // not part of the standard switch
    EXPECT_EQ(SeparadorDecimal(), '.');

    RestaurarFormato(false);  // inner end: still standard
    EXPECT_EQ(ConvencionesActuales(), estandar);
    EXPECT_EQ(ProfundidadFormatoEstandar(), 1);
    RestaurarFormato(false);  // outer end: the recorded system ones, "d/M/yy" as "d/M/yyyy"
    EXPECT_EQ(ConvencionesActuales(), esperadaSistema);
    EXPECT_EQ(SeparadorDecimal(), ',');
    EXPECT_EQ(ProfundidadFormatoEstandar(), 0);

    ActivarFormatoEstandar();
    ActivarFormatoEstandar();
    RestaurarFormato(true);  // at once, the counter kept
    EXPECT_EQ(ConvencionesActuales(), esperadaSistema);
    EXPECT_EQ(ProfundidadFormatoEstandar(), 2);
    ActivarFormatoEstandar();  // a nested start switches again
    EXPECT_EQ(SeparadorDecimal(), '.');
    RestaurarFormato(false);
    RestaurarFormato(false);
    EXPECT_EQ(SeparadorDecimal(), '.');
    RestaurarFormato(false);
    EXPECT_EQ(SeparadorDecimal(), ',');

    // An unbalanced end does not leave the counter below zero.
    RestaurarFormato(false);
    EXPECT_EQ(ProfundidadFormatoEstandar(), 0);
    ActivarFormatoEstandar();
    RestaurarFormato(false);
    EXPECT_EQ(ConvencionesActuales(), esperadaSistema);
}

TEST_F(Convenciones, SeccionTerminaAunqueFalle) {
    RegistrarConvencionesSistema(Sistema());
    try {
        SeccionFormatoEstandar seccion;
        EXPECT_EQ(SeparadorDecimal(), '.');
        throw std::runtime_error("falla dentro");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(SeparadorDecimal(), ',');
    EXPECT_EQ(ProfundidadFormatoEstandar(), 0);
}

TEST_F(Convenciones, RestaurarFormatoSiCambio) {
    RegistrarConvencionesSistema(Sistema());
    EXPECT_FALSE(RestaurarFormatoSiCambio());
    EXPECT_EQ(ConvencionesActuales().formatoFechaCorta, "d/M/yy");  // nothing changed

    // A library switched the decimal separator: everything recorded comes back.
    TConvenciones cambiadas = ConvencionesActuales();
    cambiadas.separadorDecimal = '.';
    cambiadas.formatoFechaCorta = "MM/dd/yyyy";
    FijarConvenciones(cambiadas);
    EXPECT_TRUE(RestaurarFormatoSiCambio());
    EXPECT_EQ(SeparadorDecimal(), ',');
    EXPECT_EQ(ConvencionesActuales().formatoFechaCorta, "d/M/yyyy");
}

TEST_F(Convenciones, FijarConvencionesCambiaTodoMenosElRegistro) {
    TConvenciones regionales;
    regionales.separadorDecimal = '.';
    regionales.separadorMiles = ',';
    regionales.separadorFecha = '/';
    regionales.separadorLista = ';';
    regionales.formatoFechaCorta = "d/m/y";
    regionales.formatoFechaLarga = "dd mmmm yyyy";
    regionales.formatoHoraCorta = "hh:nn";
    regionales.formatoHoraLarga = "hh:nn:ss";
    RegistrarConvencionesSistema(Sistema());
    FijarConvenciones(regionales);
    EXPECT_EQ(ConvencionesActuales(), regionales);
    EXPECT_EQ(SeparadorMiles(), ',');
    EXPECT_EQ(SeparadorFecha(), '/');
    EXPECT_EQ(SeparadorLista(), ';');
    EXPECT_EQ(ConvencionesSistema().separadorDecimal, ',');
}

// A worker thread writing files inside standard sections while the window's
// thread formats outside any section and opens sections of its own: neither
// sees the other's section, each keeps its own nesting, and the shared set
// stays whole.
TEST_F(Convenciones, UnaSeccionNoAlcanzaAOtroHilo) {
    TConvenciones sistema = Sistema();
    sistema.formatoFechaCorta = "d/M/yyyy";  // recorded as given: ending a section changes nothing
    sistema.separadorFecha = '/';
    RegistrarConvencionesSistema(sistema);
    const TConvenciones estandar = [&] {
        TConvenciones c = sistema;
        c.separadorMiles = ' ';
        c.separadorDecimal = '.';
        c.separadorFecha = '-';
        c.formatoFechaCorta = "yyyy-MM-dd";
        c.formatoFechaLarga = "yyyy-MM-dd HH:mm:ss";
        return c;
    }();

    constexpr int kVueltas = 20000;
    // Both threads start together. A spin on an atomic, not std::latch: the
    // latch's wait (std::atomic wait) in MinGW's C++ library can miss its
    // wake-up under Wine and leave both threads blocked for good.
    std::atomic<int> llegados{0};
    const auto salida = [&llegados] {
        ++llegados;
        while (llegados.load() < 2) std::this_thread::yield();
    };
    std::atomic<int> fallosTrabajo{0}, fallosVentana{0};
    std::atomic<bool> trabajoTermino{false};
    std::thread trabajo([&] {
        salida();
        for (int i = 0; i < kVueltas; ++i) {
            SeccionFormatoEstandar externa;
            SeccionFormatoEstandar interna;
            if (SeparadorDecimal() != '.' || ConvencionesActuales() != estandar ||
                ProfundidadFormatoEstandar() != 2) {
                ++fallosTrabajo;
            }
        }
        if (SeparadorDecimal() != ',' || ProfundidadFormatoEstandar() != 0) ++fallosTrabajo;
        trabajoTermino = true;
    });
    salida();
    int vueltasVentana = 0;
    while (!trabajoTermino || vueltasVentana < kVueltas) {
        ++vueltasVentana;
        if (SeparadorDecimal() != ',' || SeparadorMiles() != '.' ||
            ConvencionesActuales() != sistema || ProfundidadFormatoEstandar() != 0) {
            ++fallosVentana;
        }
        if (vueltasVentana % 8 == 0) {
            SeccionFormatoEstandar propia;
            if (SeparadorDecimal() != '.' || ProfundidadFormatoEstandar() != 1) ++fallosVentana;
        }
    }
    trabajo.join();
    EXPECT_EQ(fallosTrabajo.load(), 0);
    EXPECT_EQ(fallosVentana.load(), 0);
    EXPECT_EQ(ConvencionesActuales(), sistema);
}

}  // namespace
}  // namespace varn
