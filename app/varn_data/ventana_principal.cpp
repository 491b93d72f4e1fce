/*
 * Builds and runs the main window. It has a SCADA page where the analyst chooses a plant, its
 * measure types, the interval and the output options, a chart page, and a log panel below them in
 * a division that can be moved. The constructor lays out and connects the widgets, then ends with
 * FormCreate. FormCreate loads the configuration, applies the saved proxy, prepares the output
 * folder, restores the last choices and asks for the plant list. Every query and command runs on
 * the window's own pool through EnSegundoPlanoConError, with a copy of the connection, and the
 * answers come back on the window's thread. A job goes from iniciarProceso through LanzarComando
 * and its finish callback to finalizarProceso, and numbered requests drop stale lists of measure
 * types.
 */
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
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "catalogue/controlador_catalogo.h"
#include "controles.h"
#include "desktop/proxy_guardado.h"
#include "desktop/trabajo_abierto.h"
#include "dialogo_configuracion.h"
#include "dialogo_login.h"
#include "grafico_series.h"
#include "politica_huecos.h"
#include "presentador_mensajes.h"
#include "query/urosx.h"
#include "scada_store/carpetas.h"
#include "segundo_plano.h"
#include "series/formatos_regionales.h"
#include "series/nombres_archivo.h"
#include "series/nombres_fechados.h"
#include "series/resumen_calidad.h"
#include "settings/configuracion.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "support/plataforma.h"
#include "support/tokenizador.h"

namespace varn {
namespace {

// This is the short text of the box whenever the plant list cannot be had; cargarCentrales puts
// the actual cause in the box's details.
const QString kSinCentrales = QStringLiteral(
    "No se pudo obtener el listado de centrales. Revise su conexión a Internet. Es posible que "
    "deba establecer los datos de proxy en ARCHIVO > CONFIGURACIÓN.");
const QString kSinTipos =
    QStringLiteral("No existen tipos de medidas para la central seleccionada.");
const QString kSinCentral = QStringLiteral("Debe seleccionar primero la central generadora.");
const QString kSinMedida = QStringLiteral("Debe seleccionar al menos una medida.");

// InformarFin removes the exact success sentence and its line break from this text with replace,
// so both must change together. An empty archivo, as GENERAR_TODAS passes when no plants are
// listed, leaves the quotes empty.
QString TextoExito(const std::string& archivo) {
    return QStringLiteral("Series generadas con éxito. \r\nArchivo guardado en \"") +
           Texto(archivo) + QStringLiteral("\".");
}

// The end box of a job: the success text (naming the series file), then
// every file written, or for many files how many and where.
QString TextoFin(const TResultadoComando& r, bool unoPorCentral) {
    QString texto = TextoExito(r.archivo);
    if (r.archivos.empty()) return texto;
    // Every file is reported as being in the folder of the first one. For /s/a.sas and /s/b.ods
    // the folder is /s, and the listed lines are a.sas and b.ods.
    const QString carpeta = Texto(TextoDeRuta(RutaDeTexto(r.archivos.front()).parent_path()));
    // Callers pass true for the all-plants command (trabajoEsSeries_ false), whose list could be
    // long, so only the count and the folder are given.
    if (unoPorCentral) {
        return texto + QStringLiteral("\r\nSe escribieron %1 archivos en la carpeta \"%2\".")
                           .arg(r.archivos.size())
                           .arg(carpeta);
    }
    texto += QStringLiteral("\r\nArchivos escritos en la carpeta \"%1\":").arg(carpeta);
    for (const std::string& a : r.archivos) {
        texto += QStringLiteral("\r\n    ") + Texto(TextoDeRuta(RutaDeTexto(a).filename()));
    }
    return texto;
}

// QSettings keys of the analyst's last choices.
const QString kClaveCentral = QStringLiteral("ultimo_trabajo/central");
// The measure ids are stored as strings in the order they were ticked, which RestaurarCentral and
// cb_centralesChange use to tick them again in that order.
const QString kClaveTipos = QStringLiteral("ultimo_trabajo/tipos");
const QString kClaveMinutos = QStringLiteral("ultimo_trabajo/minutos");
const QString kClaveLibro = QStringLiteral("ultimo_trabajo/libro");
const QString kClaveFormatoLibro = QStringLiteral("ultimo_trabajo/formato_libro");
const QString kClaveFechar = QStringLiteral("ultimo_trabajo/fechar");
// Where the analyst left the division between the pages and the job's log.
const QString kClaveDivisionLog = QStringLiteral("ventana/division_log");

// A list answer, or the message of the error that stopped it.
using Lista = ConError<std::vector<std::string>>;

}  // namespace

// A null configuration is replaced by a default one, so configuracion_ starts non-null. The pool
// belongs to this window alone, and the destructor waits for it.
TForm1::TForm1(std::unique_ptr<TConfiguracion> configuracion, QWidget* parent)
    : QMainWindow(parent),
      configuracion_(configuracion ? std::move(configuracion) : std::make_unique<TConfiguracion>()),
      hilos_(std::make_unique<QThreadPool>()) {
    setObjectName(QStringLiteral("TForm1"));
    resize(1059, 649);
    // At most four queries or commands of this window run at the same time; any others wait in the
    // pool's queue.
    hilos_->setMaxThreadCount(4);

    // The menu and the pages are built before the connections below, because those connections use
    // their actions and controls.
    ConstruirMenu();
    Paginas = new QTabWidget;
    Paginas->setObjectName(QStringLiteral("Paginas"));
    Paginas->setAccessibleName(QStringLiteral("Páginas"));
    ts_scada = ConstruirPaginaScada();
    Paginas->addTab(ts_scada, QStringLiteral("SCADA"));
    ts_grafico = new TGraficoSeries;
    Paginas->addTab(ts_grafico, QStringLiteral("Gráfico"));
    ConstruirPanelLog();

    // The pages above the last job's log (kept after it ends), in a division
    // the analyst can move: the chart takes the height it is given, and the
    // position is remembered.
    auto* division = new QSplitter(Qt::Vertical);
    division->setObjectName(QStringLiteral("divisionLog"));
    division->addWidget(Paginas);
    division->addWidget(pLog);
    // Extra height goes to the pages and not to the log, and neither side can be collapsed to
    // nothing. The 460/140 sizes stay in place when no position was saved, because restoring an
    // empty state changes nothing.
    division->setStretchFactor(0, 1);
    division->setStretchFactor(1, 0);
    division->setChildrenCollapsible(false);
    division->setSizes({460, 140});
    division->restoreState(QSettings().value(kClaveDivisionLog).toByteArray());
    // The position is saved at each move rather than at close, so it survives however the program
    // ends.
    connect(division, &QSplitter::splitterMoved, this,
            [division] { QSettings().setValue(kClaveDivisionLog, division->saveState()); });
    setCentralWidget(division);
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
    // The book format can be chosen only while a book is asked for; the combo follows each change
    // of the tick.
    connect(cbSASToODS, &QCheckBox::toggled, cbFormatoLibro, &QWidget::setEnabled);
    // Ctrl+Return (or Ctrl+Enter on the keypad) starts "GENERAR SERIES" from
    // anywhere in the window; a disabled button ignores it.
    for (const QKeySequence& tecla :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* atajo = new QShortcut(tecla, this);
        connect(atajo, &QShortcut::activated, btGenerarSeries, &QPushButton::click);
    }
    ConectarMedidasEIntervalo();

    // FormCreate runs after every connection is made, so the choices it restores reach their
    // handlers. For example, a plant it selects asks for its types through cb_centralesChange.
    FormCreate();
}

TForm1::~TForm1() {
    // Work in flight ends before the window it reports to.
    procesando = false;
    // After this call no task of the pool is running. Answers still queued are dropped along with
    // their watchers, which are children of this window.
    hilos_->waitForDone();
    // The measure list empties its model as it is destroyed, after this
    // window's own part is gone: the window must not hear of it.
    clb_TiposMedidaScada->model()->disconnect(this);
    clb_TiposMedidaScada->disconnect(this);
}

TDBrosxCon& TForm1::conexion() {
    // A start-up that could not make the connection (no query host set)
    // tries again, so the command shows the same error instead of failing
    // silently.
    if (!controlador) controlador = std::make_unique<TukestroController>(CrearConexionSeries());
    return controlador->conexion();
}

void TForm1::AplicarConfiguracion() {
    // Runs at start-up and after each save of the configuration dialog. A notice from the
    // configuration, if there is one, is shown before the proxy is applied.
    if (const std::string aviso = configuracion_->TomarAviso(); !aviso.empty()) {
        Presentador().Informacion(this, Texto(aviso));
    }
    AplicarProxyGuardado();
}

void TForm1::AplicarProxyGuardado() {
    // What is saved governs every query from now on: a proxy without user
    // and password as well, and an empty host is a direct connection again.
    const TConfiguracion& c = *configuracion_;
    // This goes through controlador directly rather than through conexion(), so the controller
    // must already exist. FormCreate creates it first, and miConfiguracionClick calls conexion()
    // before reaching this point.
    FijarProxyGuardado(controlador->conexion(), c.proxy_host, c.proxy_puerto, c.proxy_user,
                       c.proxy_pass);
}

void TForm1::FormCreate() {
    try {
        // Any step that throws skips the remaining steps and shows the error, but the window stays
        // open. finalizarProceso first sets the idle state: the menu is enabled, cancel is
        // disabled and the log panel stays hidden.
        mostrarVersion();
        finalizarProceso();
        // The controller must exist before AplicarConfiguracion runs, because its proxy step uses
        // it.
        controlador = std::make_unique<TukestroController>(CrearConexionSeries());
        configuracion_->cargar();
        AplicarConfiguracion();
        if (Recortar(configuracion_->datos_scada_archivo).empty()) {
            // A blank output folder gets the default one. That value lives only in memory until
            // the configuration dialog saves the configuration.
            const std::filesystem::path salida = CarpetaSalidaPorDefecto();
            AsegurarCarpeta(salida.parent_path());
            configuracion_->datos_scada_archivo = TextoDeRuta(salida);
        }
        AsegurarCarpeta(RutaDeTexto(configuracion_->datos_scada_archivo));
        RestaurarOpciones();
        FijarFormatosRegionales();
        const QDateTime ahora = QDateTime::currentDateTime();
        // The interval starts at the same time of day 31 days ago and ends one day ago.
        de_Desde->setDateTime(ahora.addDays(-31));
        de_Hasta->setDateTime(ahora.addDays(-1));
        RestaurarIntervalo();
        // The list arrives later on the window's thread; FormCreate returns without waiting for
        // it.
        cargarCentrales();
    } catch (const std::exception& e) {
        Presentador().Error(this, Texto(e.what()));
    }
}

void TForm1::mostrarVersion() {
    setWindowTitle(QString::fromLatin1(kCompanyName) + ' ' + QString::fromLatin1(kFileVersion));
}

void TForm1::cargarCentrales() {
    // A second call while the first is still in flight does nothing, and the button stays disabled
    // until the answer comes.
    if (cargandoCentrales_) return;
    TDBrosxCon copia = conexion();
    cargandoCentrales_ = true;
    bcargar__cb_centrales->setEnabled(false);
    EnSegundoPlanoConError(
        this, hilos_.get(),
        [copia]() mutable { return TukestroController(copia).ListaCentrales(1); },
        [this, copia](const Lista& r) {
            cargandoCentrales_ = false;
            if (!r.error.empty()) {
                // After a failure the button is enabled again so the analyst can try once more.
                bcargar__cb_centrales->setEnabled(true);
                // The box keeps its short advice; the real cause goes in its
                // details and to standard output.
                const std::string detalle = DetalleSinCentrales(r.error, copia);
                std::cout << Bytes(kSinCentrales) << '\n' << detalle << std::endl;
                Presentador().Error(this, kSinCentrales, Texto(detalle));
            } else {
                {
                    // Signals are blocked so that adding items does not reach cb_centralesChange.
                    // Each item also keeps a folded form of its text under kRolPlegado.
                    const QSignalBlocker bloqueo(cb_centrales);
                    const int elegida = cb_centrales->currentIndex();
                    for (const std::string& item : r.valor) {
                        const QString texto = Texto(item);
                        cb_centrales->addItem(texto);
                        cb_centrales->setItemData(cb_centrales->count() - 1, Plegado(texto),
                                                  kRolPlegado);
                    }
                    cb_centrales->setCurrentIndex(elegida);  // appending chooses nothing
                }
                // The button is disabled after a non-empty answer, so the list is filled once;
                // only an empty answer leaves it enabled for another try.
                bcargar__cb_centrales->setEnabled(r.valor.empty());
                if (!r.valor.empty()) RestaurarCentral();
            }
            // The signal is emitted after a failure and after a success alike.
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
    // The old types are removed at once. The request is counted here even when no plant is chosen,
    // which makes every answer to an earlier choice stale. For example, choosing A (request 5) and
    // then B (request 6) drops A's answer, because 5 is not 6.
    clb_TiposMedidaScada->clear();
    const int pedido = ++pedidoTipos_;               // an answer for an earlier choice is dropped
    if (trabajoPendiente_) pedidoTrabajo_ = pedido;  // a job being opened waits for these types
    if (cb_centrales->currentIndex() < 0) return;
    try {
        // idDeItem can throw for an item that has no id. The catch below then shows the error in a
        // box, and nothing is asked.
        idCentral = idDeItem(Bytes(cb_centrales->currentText()));
        TDBrosxCon copia = conexion();
        EnSegundoPlanoConError(
            this, hilos_.get(),
            [copia, central = idCentral]() mutable {
                return TukestroController(copia).ListaTiposMedida(central);
            },
            [this, pedido](const Lista& r) {
                // A stale answer changes nothing and emits nothing.
                if (pedido != pedidoTipos_) return;
                if (!r.error.empty()) {
                    Presentador().Error(this, Texto(r.error));
                } else if (r.valor.empty()) {
                    Presentador().Informacion(this, kSinTipos);
                } else {
                    // Only the request that RestaurarCentral made gets the remembered ticks;
                    // plants the analyst chooses later start with every measure unticked.
                    const bool restaurar = pedido == pedidoRestaurar_;
                    for (const std::string& texto : r.valor) {
                        auto* item = new QListWidgetItem(Texto(texto), clb_TiposMedidaScada);
                        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                                       Qt::ItemIsUserCheckable);
                        bool marcar = false;
                        if (restaurar) {
                            try {
                                marcar = std::count(tiposARestaurar_.begin(),
                                                    tiposARestaurar_.end(), idDeItem(texto)) > 0;
                            } catch (const std::exception&) {
                                marcar = false;  // an item without an id is left unticked
                            }
                        }
                        item->setCheckState(marcar ? Qt::Checked : Qt::Unchecked);
                    }
                    if (restaurar) {
                        // The remembered ticks in their remembered order.
                        std::vector<size_t> marcados;
                        // The indices follow the remembered order, not the list's order. For
                        // example, remembered ids 30 and 12 over a list whose ids are 12, 20 and
                        // 30 give the indices 2 and 0.
                        for (const int32_t tipo : tiposARestaurar_) {
                            for (size_t i = 0; i < r.valor.size(); ++i) {
                                try {
                                    if (idDeItem(r.valor[i]) == tipo) marcados.push_back(i);
                                } catch (const std::exception&) {
                                }
                            }
                        }
                        MarcarEnOrden(marcados);
                    }
                }
                // The restore is used only once, whatever the answer; an error or an empty list
                // also ends it.
                if (pedido == pedidoRestaurar_) pedidoRestaurar_ = -1;
                // A job waiting to be opened gets this answer only when it belongs to the request
                // recorded above while trabajoPendiente_ was set.
                if (pedido == pedidoTrabajo_) MarcarMedidasDelTrabajo(pedido, r.valor);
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

// ComponerFechaHora gives the date and time as a count of days, with the time of day as the
// fraction, and truncation keeps only the day. Adding one minute (1/1440 of a day) matters only in
// a day's last minute, where the sum can reach the next whole day. At 14:00 the day does not
// change.
int32_t TForm1::DiaDe(const QDateTimeEdit* edicion, bool masUnMinuto) {
    const QDateTime v = edicion->dateTime();
    const QDate d = v.date();
    const QTime t = v.time();
    double dias = ComponerFechaHora(
        {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()});
    if (masUnMinuto) dias += 1.0 / 1440.0;
    return static_cast<int32_t>(std::trunc(dias));
}

void TForm1::btGenerarSeriesClick() {
    // The click is ignored while a job runs, and so is the Ctrl+Return shortcut, which clicks this
    // same button.
    if (trabajando_) return;
    try {
        if (cbIntervaloMovil->isChecked()) AplicarIntervaloMovil();  // "yesterday" as of now
        TPedidoSeries pedido;
        TSolicitudSeries& solicitud = pedido.solicitud;
        const std::string& carpeta = configuracion_->datos_scada_archivo;
        solicitud.minutos = rbDiezminutal->isChecked() ? 10 : 60;
        pedido.archivoSeries = NombreArchivoCentral(
            carpeta, idCentral, solicitud.minutos == 10 ? kSufijoDiezminutal : kSufijoHoraria);
        pedido.archivoParametros = NombreArchivoCentral(carpeta, idCentral, kSufijoParametros);
        // The output folder is created before the plant and the measures are checked.
        AsegurarCarpetaConPadres(carpeta);
        kDiaDesde = DiaDe(de_Desde, false);
        kDiaHasta = DiaDe(de_Hasta, true);
        pedido.fechar = cbFecharSalidas->isChecked();
        // With dated outputs, both file names carry the first and the last day of the interval.
        if (pedido.fechar) {
            pedido.archivoSeries = NombreFechado(pedido.archivoSeries, kDiaDesde, kDiaHasta);
            pedido.archivoParametros =
                NombreFechado(pedido.archivoParametros, kDiaDesde, kDiaHasta);
        }
        // Nothing starts until a plant is selected exactly as it is listed (see CentralElegida)
        // and at least one measure is ticked.
        if (!CentralElegida()) {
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
        pedido.idCentral = idCentral;
        solicitud.diaDesde = kDiaDesde;
        solicitud.diaHasta = kDiaHasta;
        solicitud.generarLibro = cbSASToODS->isChecked();
        solicitud.extensionLibro = Bytes(cbFormatoLibro->currentText());
        solicitud.politica = PoliticaDeVentana();
        // Nothing is replaced unasked: one question, No by default.
        const std::vector<std::string> archivos = ArchivosDelPedido(pedido);
        if (const auto existentes = Existentes(archivos); !existentes.empty()) {
            const auto sueltos = LibrosSueltos({pedido.archivoSeries}, archivos);
            if (!Presentador().Pregunta(this, Texto(TextoPreguntaReemplazo(existentes, sueltos))))
                return;
        }
        // From here on the window is busy. The request is kept for RecordarEleccion after a
        // success, and the day bounds are kept for the end box.
        iniciarProceso();
        logPaso("descargando medidas...");
        trabajoEsSeries_ = true;
        pedidoEnCurso_ = pedido;
        desdeEnCurso_ = kDiaDesde;
        hastaEnCurso_ = kDiaHasta;
        // Each measure checks the days before the first through the day after
        // the last.
        PrepararAvance(pedido.tiposMarcados.size(),
                       static_cast<size_t>(std::max(kDiaHasta - kDiaDesde + 3, 1)));
        // The worker gets its own copy of the request, together with the window's procesando flag,
        // which cancel and close clear.
        LanzarComando([this, pedido](TDBrosxCon& con, const TSeguimientoTrabajo& seguimiento) {
            return GenerarSeriesDeVentana(con, pedido, procesando, seguimiento);
        });
    } catch (const std::exception& e) {
        // This restores the idle state whether or not iniciarProceso had already run.
        finalizarProceso();
        Presentador().Error(this, Texto(e.what()));
    }
}

void TForm1::GENERAR_TODASClick() {
    if (trabajando_) return;
    std::vector<std::string> centrales;
    // The command covers every listed plant, taken by the text of its item.
    for (int i = 0; i < cb_centrales->count(); ++i)
        centrales.push_back(Bytes(cb_centrales->itemText(i)));
    if (centrales.empty()) {
        // With no plants listed, the success text is shown with an empty file name and no job
        // runs.
        Presentador().Informacion(this, TextoExito(std::string()));
        return;
    }
    try {
        if (cbIntervaloMovil->isChecked()) AplicarIntervaloMovil();
        const std::string carpeta = configuracion_->datos_scada_archivo;
        const int32_t desde = DiaDe(de_Desde, false);
        // Unlike in the series command, the end day here gets no extra minute.
        const int32_t hasta = DiaDe(de_Hasta, false);
        const std::vector<std::string> archivos = ArchivosDeTodas(centrales, carpeta);
        if (const auto existentes = Existentes(archivos); !existentes.empty()) {
            const auto sueltos = LibrosSueltos(archivos, archivos);
            if (!Presentador().Pregunta(this, Texto(TextoPreguntaReemplazo(existentes, sueltos))))
                return;
        }
        iniciarProceso();
        // This command writes each plant's file as soon as it has it: there
        // is no point where it could stop with nothing written.
        blog__cancelar->setEnabled(false);
        trabajoEsSeries_ = false;
        desdeEnCurso_ = desde;
        hastaEnCurso_ = hasta;
        // Each plant checks the day before the first through the last.
        PrepararAvance(centrales.size(), static_cast<size_t>(std::max(hasta - desde + 2, 1)));
        // The gap policy is read now, on the window's thread, and captured by value, just like the
        // list, the folder and the days.
        LanzarComando([centrales, carpeta, desde, hasta, politica = PoliticaDeVentana()](
                          TDBrosxCon& con, const TSeguimientoTrabajo& seguimiento) {
            return GenerarPotenciaDeTodas(con, centrales, carpeta, desde, hasta, seguimiento,
                                          politica);
        });
    } catch (const std::exception& e) {
        finalizarProceso();
        Presentador().Error(this, Texto(e.what()));
    }
}

TSeguimientoTrabajo TForm1::SeguimientoHaciaVentana() {
    // Called on the worker's thread: each notice is queued to this one. The
    // window outlives the worker (its destructor waits), so `this` is valid
    // when the call is queued; a call still queued when it goes is dropped.
    TSeguimientoTrabajo a;
    a.informar = [this](const std::string& texto) {
        QMetaObject::invokeMethod(
            this, [this, texto] { logPaso(texto); }, Qt::QueuedConnection);
    };
    // This is answered on the worker's thread straight from the flag, with no queuing, so a cancel
    // is seen at the worker's next check.
    a.cancelado = [this] { return cancelarTrabajo_.load(); };
    a.consola = [this](const std::string& texto) {
        QMetaObject::invokeMethod(
            this, [texto] { std::cout << texto << std::endl; }, Qt::QueuedConnection);
    };
    // Only the index of the measure is used; the second value is ignored.
    a.medida = [this](size_t i, size_t) {
        QMetaObject::invokeMethod(
            this,
            [this, i] {
                // A notice that finds no progress prepared is dropped.
                if (!avance_) return;
                avance_->Medida(i);
                MostrarAvance();
            },
            Qt::QueuedConnection);
    };
    a.dias = [this](size_t hechos, size_t total) {
        QMetaObject::invokeMethod(
            this,
            [this, hechos, total] {
                if (!avance_) return;
                avance_->Dias(hechos, total);
                MostrarAvance();
            },
            Qt::QueuedConnection);
    };
    a.escribiendo = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!avance_) return;
                lProgreso->setText(QStringLiteral("medida %1 de %2 · escribiendo el archivo...")
                                       .arg(avance_->MedidaActual() + 1)
                                       .arg(avance_->Medidas()));
            },
            Qt::QueuedConnection);
    };
    return a;
}

void TForm1::LanzarComando(
    std::function<TResultadoComando(TDBrosxCon&, const TSeguimientoTrabajo&)> trabajo) {
    TDBrosxCon copia = conexion();
    // trabajando_ blocks new jobs, and closes the window without waiting, until the callback below
    // runs; both start buttons stay disabled in the meantime.
    trabajando_ = true;
    btGenerarSeries->setEnabled(false);
    GENERAR_TODAS->setEnabled(false);
    EnSegundoPlanoConError(
        this, hilos_.get(),
        [copia, seguimiento = SeguimientoHaciaVentana(), trabajo = std::move(trabajo)]() mutable {
            return trabajo(copia, seguimiento);
        },
        [this](const ConError<TResultadoComando>& fin) {
            trabajando_ = false;
            btGenerarSeries->setEnabled(true);
            GENERAR_TODAS->setEnabled(true);
            // A job ends in one of three ways. An error is logged and shown in a box. A cancel is
            // only logged. A success logs the quality summary, the gap warnings and the written
            // files, then shows the chart and the end box.
            if (!fin.error.empty()) {
                logPaso("error: " + fin.error);
                lProgreso->setText(QStringLiteral("terminado con error"));
                finalizarProceso();
                Presentador().Error(this, Texto(fin.error));
            } else if (fin.valor.cancelado) {
                logPaso(
                    "Trabajo cancelado: no se escribió ni se reemplazó ningún archivo; los días ya "
                    "bajados quedan en el almacén");
                lProgreso->setText(QStringLiteral("Trabajo cancelado"));
                finalizarProceso();
            } else {
                // The bar is filled even when the notices stopped short of the total.
                if (avance_) pbDias->setValue(pbDias->maximum());
                lProgreso->setText(QStringLiteral("terminado"));
                for (const std::string& l :
                     LineasResumenCalidad(fin.valor.calidad, fin.valor.politica)) {
                    logPaso(l);
                }
                for (const std::string& l : AvisosHuecos(fin.valor.calidad, fin.valor.politica)) {
                    logPaso(l);
                }
                logPaso("archivos escritos:");
                for (const std::string& a : fin.valor.archivos) logPaso("  " + a);
                MostrarEnGrafico(fin.valor);
                finalizarProceso();
                // Only the single-plant series job remembers its choices.
                if (trabajoEsSeries_) RecordarEleccion(pedidoEnCurso_);
                // A close asked for during the job skips the end box. The close below then
                // succeeds, because trabajando_ is false again.
                if (!cerrarAlTerminar_) InformarFin(fin.valor);
            }
            // The signal is emitted for every kind of end, before any close that is pending.
            emit trabajoTerminado();
            if (cerrarAlTerminar_) close();
        });
}

void TForm1::PrepararAvance(size_t medidas, size_t dias) {
    avance_ = std::make_unique<TAvanceFijo>(medidas, dias);
    // QProgressBar takes an int, so a total above INT32_MAX is capped. The label counts measures
    // starting from zero done.
    pbDias->setRange(0, static_cast<int>(std::min<size_t>(avance_->Total(), INT32_MAX)));
    pbDias->setValue(0);
    lProgreso->setText(QStringLiteral("medida 0 de %1").arg(medidas));
}

void TForm1::MostrarAvance() {
    // MedidaActual counts from zero, but the label counts from one, so index 0 of 4 reads "medida
    // 1 de 4". The day count is added only when some days must be downloaded.
    pbDias->setValue(static_cast<int>(std::min<size_t>(avance_->Hechos(), INT32_MAX)));
    QString texto =
        QStringLiteral("medida %1 de %2").arg(avance_->MedidaActual() + 1).arg(avance_->Medidas());
    if (avance_->DiasABajar() > 0) {
        texto += QStringLiteral(" · días bajados: %1 de %2")
                     .arg(avance_->DiasBajados())
                     .arg(avance_->DiasABajar());
    }
    lProgreso->setText(texto);
}

void TForm1::InformarFin(const TResultadoComando& r) {
    // The end box's detail is the folder of the first file, or empty when nothing was written.
    const QString carpeta = r.archivos.empty()
                                ? QString()
                                : Texto(TextoDeRuta(RutaDeTexto(r.archivos.front()).parent_path()));
    const std::vector<std::string> sinValor =
        MedidasSinValores(r.calidad, TOrigenMedidas::Catalogo);
    const std::vector<std::string> huecos = AvisosHuecos(r.calidad, r.politica);
    // There are three boxes: plain success, a warning that lists the gaps, and a warning that
    // names each measure with no value. The last two drop the success sentence from TextoFin.
    if (sinValor.empty() && huecos.empty()) {
        Presentador().FinDeTrabajo(this, false, TextoFin(r, !trabajoEsSeries_), carpeta);
        return;
    }
    if (sinValor.empty()) {
        // Every measure has values, but holes were found: the job says so
        // (the log panel holds the whole summary).
        QString texto;
        for (const std::string& a : huecos) texto += Texto(a) + QStringLiteral("\r\n");
        texto += TextoFin(r, !trabajoEsSeries_)
                     .replace(QStringLiteral("Series generadas con éxito. \r\n"), QString());
        Presentador().FinDeTrabajo(this, true, texto, carpeta);
        return;
    }
    // The files were written, but some measure holds only marks: the job
    // says so instead of reporting success.
    QString nombres;
    for (const std::string& n : sinValor) {
        if (!nombres.isEmpty()) nombres += QStringLiteral(", ");
        nombres += Texto(n);
    }
    const QString texto =
        QStringLiteral(
            "Ningún paso tiene un valor entre %1 y %2 en: %3. Revise el identificador "
            "de la medida y el intervalo; el archivo lleva solo marcas (-555555, "
            "-222222, -121111 o -111111) en esas columnas.\r\n")
            .arg(Texto(FechaHoraAIso(desdeEnCurso_)))
            .arg(Texto(FechaHoraAIso(hastaEnCurso_)))
            .arg(nombres) +
        TextoFin(r, !trabajoEsSeries_)
            .replace(QStringLiteral("Series generadas con éxito. \r\n"), QString());
    Presentador().FinDeTrabajo(this, true, texto, carpeta);
}

void TForm1::RecordarEleccion(const TPedidoSeries& pedido) {
    // Called only after a successful series job; the measures are stored as ids, in the order they
    // were ticked.
    QSettings ajustes;
    ajustes.setValue(kClaveCentral, pedido.idCentral);
    QStringList tipos;
    for (const std::string& item : pedido.tiposMarcados) tipos << QString::number(idDeItem(item));
    ajustes.setValue(kClaveTipos, tipos);
    ajustes.setValue(kClaveMinutos, pedido.solicitud.minutos);
    ajustes.setValue(kClaveLibro, pedido.solicitud.generarLibro);
    ajustes.setValue(kClaveFormatoLibro, Texto(pedido.solicitud.extensionLibro));
    RecordarIntervalo();
    ajustes.setValue(kClaveFechar, pedido.fechar);
}

void TForm1::RestaurarOpciones() {
    const QSettings ajustes;
    // Any saved value other than 60, a missing one included, chooses ten-minute steps.
    if (ajustes.value(kClaveMinutos).toInt() == 60) {
        rbHoraria->setChecked(true);
    } else {
        rbDiezminutal->setChecked(true);
    }
    cbSASToODS->setChecked(ajustes.value(kClaveLibro, false).toBool());
    const int formato = cbFormatoLibro->findText(ajustes.value(kClaveFormatoLibro).toString());
    // A saved format that is no longer offered leaves the combo as it was built.
    if (formato >= 0) cbFormatoLibro->setCurrentIndex(formato);
    cbFecharSalidas->setChecked(ajustes.value(kClaveFechar, false).toBool());
}

void TForm1::RestaurarCentral() {
    // Once per run, and never over a plant the analyst has already chosen.
    if (centralRestaurada_ || cb_centrales->currentIndex() >= 0) return;
    centralRestaurada_ = true;
    const QSettings ajustes;
    bool hay = false;
    // hay stays false when nothing was saved, and then nothing is restored.
    const int id = ajustes.value(kClaveCentral).toInt(&hay);
    if (!hay) return;
    for (int i = 0; i < cb_centrales->count(); ++i) {
        try {
            // Items without an id are skipped, and only the first item with the saved id is used.
            if (idDeItem(Bytes(cb_centrales->itemText(i))) != id) continue;
        } catch (const std::exception&) {
            continue;
        }
        tiposARestaurar_.clear();
        for (const QString& t : ajustes.value(kClaveTipos).toStringList()) {
            bool esNumero = false;
            const int tipo = t.toInt(&esNumero);
            if (esNumero) tiposARestaurar_.push_back(tipo);
        }
        // The list had no current item, so this change always fires cb_centralesChange. That
        // handler raises pedidoTipos_ before this call returns, and the next line records that
        // request as the one to restore.
        cb_centrales->setCurrentIndex(i);  // asks for its types
        pedidoRestaurar_ = pedidoTipos_;
        return;
    }
}

bool TForm1::CentralElegida() const {
    const int i = cb_centrales->currentIndex();
    // True only when an item is current and the text shown is exactly that item's own text.
    return i >= 0 && cb_centrales->currentText() == cb_centrales->itemText(i);
}

// The plant list's item of the plant a series file is named after, for the
// chart's title; "" when the list does not hold it.
QString TForm1::ItemDeCentral(const std::string& archivo) const {
    const int32_t id = CentralDeNombreArchivo(archivo);
    // A negative id from the file name skips the search and returns "".
    for (int i = 0; id >= 0 && i < cb_centrales->count(); ++i) {
        try {
            if (idDeItem(Bytes(cb_centrales->itemText(i))) == id) return cb_centrales->itemText(i);
        } catch (const std::exception&) {
        }
    }
    return {};
}

void TForm1::MostrarEnGrafico(const TResultadoComando& r) {
    // When the result holds neither a series nor a reading error, the chart stays as it was.
    if (r.serie) {
        ts_grafico->Mostrar(*r.serie, r.esAngulo, r.calidad, ItemDeCentral(r.archivo));
    } else if (!r.errorLectura.empty()) {
        ts_grafico->MostrarError(Texto(r.errorLectura));
    }
}

void TForm1::blog__cancelarClick() {
    // procesando is cleared even when no job is running. The cancel flag is set only while a job
    // runs, for the worker's next check.
    procesando = false;
    if (trabajando_) {
        cancelarTrabajo_ = true;
        logPaso("cancelando: el trabajo se detiene al terminar el día en curso");
    }
}

void TForm1::miConfiguracionClick() {
    try {
        // The dialog works on the window's own connection and configuration, not on copies.
        TfConfiguracion dialogo(this, conexion(), *configuracion_);
        const bool guardado = dialogo.exec() == QDialog::Accepted;
        // "Probar" left the typed proxy on the connection: the saved one
        // takes its place again, whether the dialog saved or not.
        AplicarProxyGuardado();
        if (!guardado) return;
        configuracion_->guardar();
        AplicarConfiguracion();
    } catch (const std::exception& e) {
        Presentador().Error(this, Texto(e.what()));
    }
}

void TForm1::miInicioDeSesionClick() {
    try {
        TFLogin login(this);
        // The passport goes into the window's connection, so only queries started afterwards carry
        // it; a job already in flight keeps its own copy.
        if (login.exec() == QDialog::Accepted) conexion().psp = login.pasaporte;
    } catch (const std::exception& e) {
        Presentador().Error(this, Texto(e.what()));
    }
}

void TForm1::miAbrirSerieClick() {
    // The chooser opens at the output folder. The file is read on the pool, then shown on the
    // chart page; if reading fails, the error appears on the chart and in a box.
    const std::optional<QString> elegido = Presentador().ElegirArchivo(
        this, QStringLiteral("Abrir serie"), Texto(configuracion_->datos_scada_archivo),
        QStringLiteral("Series (*.sas *.ods *.xlsx *.xls);;Todos los archivos (*)"));
    if (!elegido) return;
    const std::string archivo = Bytes(*elegido);
    EnSegundoPlanoConError(
        this, hilos_.get(),
        [archivo] {
            return std::shared_ptr<const TSeriesDeDatos>(
                TSeriesDeDatos::CreateFromArchivo(archivo));
        },
        [this, archivo](const ConError<std::shared_ptr<const TSeriesDeDatos>>& r) {
            if (r.valor) {
                ts_grafico->Mostrar(*r.valor, {}, {}, ItemDeCentral(archivo));
                Paginas->setCurrentWidget(ts_grafico);
            } else {
                const QString texto = Texto(archivo + ": " + r.error);
                ts_grafico->MostrarError(texto);
                Presentador().Error(this, texto);
            }
            // The signal is emitted after a success and after a failure alike.
            emit serieAbierta();
        });
}

// Runs only on the window's thread; the worker's lines arrive through the queued calls built in
// SeguimientoHaciaVentana.
void TForm1::logPaso(const std::string& texto) {
    std::cout << texto << std::endl;
    mlog__pasos->appendPlainText(Texto(texto));
}

void TForm1::iniciarProceso() {
    // The File menu is off during a job, so configuration, login and opening a series all wait
    // until it ends.
    miArchivo->menuAction()->setEnabled(false);
    pLog->setTitle(QStringLiteral("Procesando..."));
    pLog->show();
    blog__cancelar->setEnabled(true);
    mlog__pasos->clear();
    avance_.reset();
    // A 0..0 range shows a busy bar until PrepararAvance sets the real total.
    pbDias->setRange(0, 0);
    lProgreso->clear();
    procesando = true;
    // Both flags are reset so that a cancel of the previous job does not carry over to this one.
    cancelarTrabajo_ = false;
}

// The log panel stays with the last job's lines until the next job starts;
// before the first job it is hidden.
void TForm1::finalizarProceso() {
    miArchivo->menuAction()->setEnabled(true);
    // Before the first job the panel stays hidden and keeps its title.
    if (!pLog->isHidden()) pLog->setTitle(QStringLiteral("Último trabajo"));
    blog__cancelar->setEnabled(false);
    procesando = false;
}

void TForm1::closeEvent(QCloseEvent* evento) {
    // Without a running job the window closes at once.
    if (!trabajando_) {
        evento->accept();
        return;
    }
    // A running job finishes its files first; the window closes after it.
    evento->ignore();
    cerrarAlTerminar_ = true;
    // procesando is cleared but cancelarTrabajo_ is not; the finish callback sees
    // cerrarAlTerminar_ and closes the window.
    procesando = false;
    logPaso("la ventana se cerrará al terminar el trabajo en curso");
}

}  // namespace varn
