#include "ventana_principal.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "catalogue/controlador_catalogo.h"
#include "controles.h"
#include "dialogo_configuracion.h"
#include "dialogo_login.h"
#include "grafico_series.h"
#include "presentador_mensajes.h"
#include "query/urosx.h"
#include "scada_store/carpetas.h"
#include "segundo_plano.h"
#include "settings/configuracion.h"
#include "support/errores.h"
#include "support/tokenizador.h"

namespace varn {
namespace {

const QString kSinCentrales = QStringLiteral(
    "No se pudo obtener el listado de centrales. Revise su conexión a Internet. Es posible que "
    "deba establecer los datos de proxy en ARCHIVO > CONFIGURACIÓN.");
const QString kSinTipos =
    QStringLiteral("No existen tipos de medidas para la central seleccionada.");
const QString kSinCentral = QStringLiteral("Debe seleccionar primero la central generadora.");
const QString kSinMedida = QStringLiteral("Debe seleccionar al menos una medida.");

QString TextoExito(const std::string& archivo) {
    return QStringLiteral("Series generadas con éxito. \r\nArchivo guardado en \"") +
           Texto(archivo) + QStringLiteral("\".");
}

// Day 0 of the system's date-times.
const QDate kDiaCero(1899, 12, 30);

// A list answer, or the message of the error that stopped it.
using Lista = ConError<std::vector<std::string>>;

}  // namespace

TForm1::TForm1(std::unique_ptr<TConfiguracion> configuracion, QWidget* parent)
    : QMainWindow(parent),
      configuracion_(configuracion ? std::move(configuracion) : std::make_unique<TConfiguracion>()),
      hilos_(std::make_unique<QThreadPool>()) {
    setObjectName(QStringLiteral("TForm1"));
    resize(1059, 649);
    hilos_->setMaxThreadCount(4);

    ConstruirMenu();
    Paginas = new QTabWidget;
    Paginas->setObjectName(QStringLiteral("Paginas"));
    Paginas->setAccessibleName(QStringLiteral("Páginas"));
    ts_scada = ConstruirPaginaScada();
    Paginas->addTab(ts_scada, QStringLiteral("SCADA"));
    ts_grafico = new TGraficoSeries;
    Paginas->addTab(ts_grafico, QStringLiteral("Gráfico"));
    ConstruirPanelLog();

    auto* central = new QWidget;
    auto* todo = new QVBoxLayout(central);
    todo->addWidget(Paginas, 3);
    todo->addWidget(pLog, 1);
    setCentralWidget(central);
    FijarOrdenDeTabulacion();

    connect(miConfiguracion, &QAction::triggered, this, &TForm1::miConfiguracionClick);
    connect(miInicioDeSesion, &QAction::triggered, this, &TForm1::miInicioDeSesionClick);
    connect(miAbrirSerie, &QAction::triggered, this, &TForm1::miAbrirSerieClick);
    connect(miSalir, &QAction::triggered, this, &QWidget::close);
    connect(bcargar__cb_centrales, &QPushButton::clicked, this,
            &TForm1::bcargar__cb_centralesClick);
    connect(cb_centrales, &QComboBox::currentIndexChanged, this, &TForm1::cb_centralesChange);
    connect(btSeleccionarTodas, &QPushButton::clicked, this, &TForm1::lAllClick);
    connect(btNinguna, &QPushButton::clicked, this, &TForm1::lNoneClick);
    connect(btGenerarSeries, &QPushButton::clicked, this, &TForm1::btGenerarSeriesClick);
    connect(GENERAR_TODAS, &QPushButton::clicked, this, &TForm1::GENERAR_TODASClick);
    connect(blog__cancelar, &QPushButton::clicked, this, &TForm1::blog__cancelarClick);

    FormCreate();
}

TForm1::~TForm1() {
    // Work in flight ends before the window it reports to.
    procesando = false;
    hilos_->waitForDone();
}

TDBrosxCon& TForm1::conexion() {
    // A start-up that could not make the connection (no query host set)
    // tries again, so the command shows the same error instead of failing
    // silently.
    if (!controlador) controlador = std::make_unique<TukestroController>(CrearConexionSeries());
    return controlador->conexion();
}

void TForm1::AplicarConfiguracion() {
    if (const std::string aviso = configuracion_->TomarAviso(); !aviso.empty()) {
        Presentador().Informacion(this, Texto(aviso));
    }
    if (proxyCompleto(*configuracion_)) {
        controlador->FijarProxy(configuracion_->proxy_host, configuracion_->proxy_puerto,
                                configuracion_->proxy_user, configuracion_->proxy_pass);
    }
}

void TForm1::FormCreate() {
    try {
        mostrarVersion();
        finalizarProceso();
        controlador = std::make_unique<TukestroController>(CrearConexionSeries());
        configuracion_->cargar();
        AplicarConfiguracion();
        if (Recortar(configuracion_->datos_scada_archivo).empty()) {
#ifdef _WIN32
            const std::filesystem::path raiz("C:\\Plenix");
#else
            const std::filesystem::path raiz = CarpetaHome();
#endif
            AsegurarCarpeta(raiz);
            configuracion_->datos_scada_archivo = (raiz / "modelado_ro").string();
        }
        AsegurarCarpeta(configuracion_->datos_scada_archivo);
        FijarFormatosRegionales();
        const QDateTime ahora = QDateTime::currentDateTime();
        de_Desde->setDateTime(ahora.addDays(-31));
        de_Hasta->setDateTime(ahora.addDays(-1));
        cargarCentrales();
    } catch (const std::exception& e) {
        Presentador().Error(this, Texto(e.what()));
    }
}

void TForm1::mostrarVersion() {
    setWindowTitle(QString::fromLatin1(kCompanyName) + ' ' + QString::fromLatin1(kFileVersion));
}

void TForm1::cargarCentrales() {
    if (cargandoCentrales_) return;
    TDBrosxCon copia = conexion();
    cargandoCentrales_ = true;
    bcargar__cb_centrales->setEnabled(false);
    EnSegundoPlanoConError(
        this, hilos_.get(),
        [copia]() mutable { return TukestroController(copia).ListaCentrales(1); },
        [this](const Lista& r) {
            cargandoCentrales_ = false;
            if (!r.error.empty()) {
                bcargar__cb_centrales->setEnabled(true);
                Presentador().Error(this, kSinCentrales);
            } else {
                const QSignalBlocker bloqueo(cb_centrales);
                const int elegida = cb_centrales->currentIndex();
                for (const std::string& item : r.valor) cb_centrales->addItem(Texto(item));
                cb_centrales->setCurrentIndex(elegida);  // appending chooses nothing
                bcargar__cb_centrales->setEnabled(r.valor.empty());
            }
            emit centralesCargadas();
        });
}

void TForm1::bcargar__cb_centralesClick() {
    try {
        cargarCentrales();
    } catch (const std::exception& e) {
        Presentador().Error(this, Texto(e.what()));
    }
}

void TForm1::cb_centralesChange() {
    clb_TiposMedidaScada->clear();
    const int pedido = ++pedidoTipos_;  // an answer for an earlier choice is dropped
    if (cb_centrales->currentIndex() < 0) return;
    try {
        idCentral = idDeItem(Bytes(cb_centrales->currentText()));
        TDBrosxCon copia = conexion();
        EnSegundoPlanoConError(
            this, hilos_.get(),
            [copia, central = idCentral]() mutable {
                return TukestroController(copia).ListaTiposMedida(central);
            },
            [this, pedido](const Lista& r) {
                if (pedido != pedidoTipos_) return;
                if (!r.error.empty()) {
                    Presentador().Error(this, Texto(r.error));
                } else if (r.valor.empty()) {
                    Presentador().Informacion(this, kSinTipos);
                } else {
                    for (const std::string& texto : r.valor) {
                        auto* item = new QListWidgetItem(Texto(texto), clb_TiposMedidaScada);
                        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                                       Qt::ItemIsUserCheckable);
                        item->setCheckState(Qt::Unchecked);
                    }
                }
                emit tiposCargados();
            });
    } catch (const std::exception& e) {
        Presentador().Error(this, Texto(e.what()));
    }
}

void TForm1::lAllClick() {
    for (int i = 0; i < clb_TiposMedidaScada->count(); ++i) {
        clb_TiposMedidaScada->item(i)->setCheckState(Qt::Checked);
    }
}

void TForm1::lNoneClick() {
    for (int i = 0; i < clb_TiposMedidaScada->count(); ++i) {
        clb_TiposMedidaScada->item(i)->setCheckState(Qt::Unchecked);
    }
}

int32_t TForm1::DiaDe(const QDateTimeEdit* edicion, bool masUnMinuto) {
    const QDateTime v = edicion->dateTime();
    double dias = static_cast<double>(kDiaCero.daysTo(v.date())) +
                  v.time().msecsSinceStartOfDay() / 86400000.0;
    if (masUnMinuto) dias += 1.0 / 1440.0;
    return static_cast<int32_t>(std::trunc(dias));
}

void TForm1::btGenerarSeriesClick() {
    if (trabajando_) return;
    try {
        TPedidoSeries pedido;
        const std::string& carpeta = configuracion_->datos_scada_archivo;
        pedido.minutos = rbDiezminutal->isChecked() ? 10 : 60;
        pedido.archivoSeries = NombreArchivoCentral(
            carpeta, idCentral, pedido.minutos == 10 ? kSufijoDiezminutal : kSufijoHoraria);
        pedido.archivoParametros = NombreArchivoCentral(carpeta, idCentral, kSufijoParametros);
        AsegurarCarpetaConPadres(carpeta);
        kDiaDesde = DiaDe(de_Desde, false);
        kDiaHasta = DiaDe(de_Hasta, true);
        if (cb_centrales->currentIndex() < 0) {
            Presentador().Mensaje(this, kSinCentral);
            return;
        }
        for (int i = 0; i < clb_TiposMedidaScada->count(); ++i) {
            const QListWidgetItem* item = clb_TiposMedidaScada->item(i);
            if (item->checkState() == Qt::Checked)
                pedido.tiposMarcados.push_back(Bytes(item->text()));
        }
        if (pedido.tiposMarcados.empty()) {
            Presentador().Mensaje(this, kSinMedida);
            return;
        }
        iniciarProceso();
        logPaso("descargando medidas...");
        pedido.idCentral = idCentral;
        pedido.kDiaDesde = kDiaDesde;
        pedido.kDiaHasta = kDiaHasta;
        pedido.generarODS = cbSASToODS->isChecked();
        LanzarComando([this, pedido](TDBrosxCon& con, const TAvisosComando& avisos) {
            return GenerarSeriesDeVentana(con, pedido, procesando, avisos);
        });
    } catch (const std::exception& e) {
        finalizarProceso();
        Presentador().Error(this, Texto(e.what()));
    }
}

void TForm1::GENERAR_TODASClick() {
    if (trabajando_) return;
    std::vector<std::string> centrales;
    for (int i = 0; i < cb_centrales->count(); ++i)
        centrales.push_back(Bytes(cb_centrales->itemText(i)));
    if (centrales.empty()) {
        Presentador().Informacion(this, TextoExito(std::string()));
        return;
    }
    try {
        const std::string carpeta = configuracion_->datos_scada_archivo;
        const int32_t desde = DiaDe(de_Desde, false);
        const int32_t hasta = DiaDe(de_Hasta, false);
        iniciarProceso();
        LanzarComando(
            [centrales, carpeta, desde, hasta](TDBrosxCon& con, const TAvisosComando& avisos) {
                return GenerarPotenciaDeTodas(con, centrales, carpeta, desde, hasta, avisos);
            });
    } catch (const std::exception& e) {
        finalizarProceso();
        Presentador().Error(this, Texto(e.what()));
    }
}

TAvisosComando TForm1::AvisosHaciaVentana() {
    // Called on the worker's thread: each notice is queued to this one. The
    // window outlives the worker (its destructor waits), so `this` is valid
    // when the call is queued; a call still queued when it goes is dropped.
    TAvisosComando a;
    a.logPaso = [this](const std::string& texto) {
        QMetaObject::invokeMethod(
            this, [this, texto] { logPaso(texto); }, Qt::QueuedConnection);
    };
    a.consola = [this](const std::string& texto) {
        QMetaObject::invokeMethod(
            this, [texto] { std::cout << texto << std::endl; }, Qt::QueuedConnection);
    };
    a.dias = [this](size_t hechos, size_t total) {
        QMetaObject::invokeMethod(
            this,
            [this, hechos, total] {
                pbDias->setRange(0, static_cast<int>(total));
                pbDias->setValue(static_cast<int>(hechos));
                lProgreso->setText(QStringLiteral("días bajados: %1 de %2").arg(hechos).arg(total));
            },
            Qt::QueuedConnection);
    };
    a.escribiendo = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                pbDias->setRange(0, 0);
                lProgreso->setText(QStringLiteral("escribiendo el archivo..."));
            },
            Qt::QueuedConnection);
    };
    return a;
}

void TForm1::LanzarComando(
    std::function<TResultadoComando(TDBrosxCon&, const TAvisosComando&)> trabajo) {
    TDBrosxCon copia = conexion();
    trabajando_ = true;
    btGenerarSeries->setEnabled(false);
    GENERAR_TODAS->setEnabled(false);
    EnSegundoPlanoConError(
        this, hilos_.get(),
        [copia, avisos = AvisosHaciaVentana(), trabajo = std::move(trabajo)]() mutable {
            return trabajo(copia, avisos);
        },
        [this](const ConError<TResultadoComando>& fin) {
            trabajando_ = false;
            btGenerarSeries->setEnabled(true);
            GENERAR_TODAS->setEnabled(true);
            if (!fin.error.empty()) {
                Presentador().Error(this, Texto(fin.error));
                finalizarProceso();
            } else if (fin.valor.cancelado) {
                finalizarProceso();
            } else {
                for (const std::string& l : LineasResumenCalidad(fin.valor.calidad)) logPaso(l);
                MostrarEnGrafico(fin.valor);
                finalizarProceso();
                if (!cerrarAlTerminar_)
                    Presentador().Informacion(this, TextoExito(fin.valor.archivo));
            }
            emit trabajoTerminado();
            if (cerrarAlTerminar_) close();
        });
}

void TForm1::MostrarEnGrafico(const TResultadoComando& r) {
    if (r.serie) {
        ts_grafico->Mostrar(*r.serie, r.esAngulo, r.calidad);
    } else if (!r.errorLectura.empty()) {
        ts_grafico->MostrarError(Texto(r.errorLectura));
    }
}

void TForm1::blog__cancelarClick() { procesando = false; }

void TForm1::miConfiguracionClick() {
    try {
        TfConfiguracion dialogo(this, conexion(), *configuracion_);
        if (dialogo.exec() != QDialog::Accepted) return;
        configuracion_->guardar();
        AplicarConfiguracion();
    } catch (const std::exception& e) {
        Presentador().Error(this, Texto(e.what()));
    }
}

void TForm1::miInicioDeSesionClick() {
    try {
        TFLogin login(this);
        if (login.exec() == QDialog::Accepted) conexion().psp = login.pasaporte;
    } catch (const std::exception& e) {
        Presentador().Error(this, Texto(e.what()));
    }
}

void TForm1::miAbrirSerieClick() {
    const std::optional<QString> elegido =
        Presentador().ElegirArchivo(this, QStringLiteral("Abrir serie"),
                                    QStringLiteral("Series (*.sas *.ods);;Todos los archivos (*)"));
    if (!elegido) return;
    const std::string archivo = Bytes(*elegido);
    EnSegundoPlanoConError(
        this, hilos_.get(),
        [archivo] {
            return std::shared_ptr<const TSeriesDeDatos>(TSeriesDeDatos::CreateFromArchivo(archivo));
        },
        [this, archivo](const ConError<std::shared_ptr<const TSeriesDeDatos>>& r) {
            if (r.valor) {
                ts_grafico->Mostrar(*r.valor, {}, {});
                Paginas->setCurrentWidget(ts_grafico);
            } else {
                const QString texto = Texto(archivo + ": " + r.error);
                ts_grafico->MostrarError(texto);
                Presentador().Error(this, texto);
            }
            emit serieAbierta();
        });
}

void TForm1::logPaso(const std::string& texto) {
    std::cout << texto << std::endl;
    mlog__pasos->appendPlainText(Texto(texto));
}

void TForm1::iniciarProceso() {
    miArchivo->menuAction()->setEnabled(false);
    pLog->show();
    mlog__pasos->clear();
    pbDias->setRange(0, 0);
    lProgreso->clear();
    procesando = true;
}

void TForm1::finalizarProceso() {
    miArchivo->menuAction()->setEnabled(true);
    pLog->hide();
    procesando = false;
}

void TForm1::closeEvent(QCloseEvent* evento) {
    if (!trabajando_) {
        evento->accept();
        return;
    }
    // A running job finishes its files first; the window closes after it.
    evento->ignore();
    cerrarAlTerminar_ = true;
    procesando = false;
    logPaso("la ventana se cerrará al terminar el trabajo en curso");
}

}  // namespace varn
