// The main window of varn_data: the plant and measure-type lists filled from
// the catalogue, the job form ("GENERAR SERIES"), the command that writes the
// active-power series of every plant, the log panel with its cancel button,
// the "Archivo" menu (settings, login, open a series file, open a past job)
// and the chart page with the data-quality summary of the last job. The
// order of the ticked measures (the file's columns; Var(vel) follows the
// first) can be changed, and the interval may be a rolling one.
//
//   TForm1 ventana;   // runs FormCreate: settings, folders, plant list
//   ventana.show();
//
// Threads: the window lives on the application's thread. Catalogue queries
// and each command's work run on worker threads, over copies of the window's
// connection; their progress and results come back as queued calls, so the
// window stays painted and responsive. While a command runs both generate
// buttons are disabled. "CANCELAR" clears `procesando`, an atomic flag the
// worker reads while it gathers the ticked measures, and asks a running
// series job to stop at its next day or measure (nothing is written or
// replaced; the window says "Trabajo cancelado" and returns to idle). The
// every-plant command writes each plant's file as it goes and is not
// cancelled: its "CANCELAR" stays disabled.
// Destroying the window waits for running work.
#pragma once

#include <QMainWindow>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/comandos.h"
#include "series/parametros.h"
#include "settings/configuracion.h"
#include "support/version.h"

class QAction;
class QButtonGroup;
class QCloseEvent;
class QCheckBox;
class QComboBox;
class QSettings;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QThreadPool;

namespace varn {

class TDBrosxCon;
class TGraficoSeries;
class TukestroController;

// The window title's parts (the program's version information, shared with
// every program's --version).
inline constexpr const char* kCompanyName = kNombreEmpresa;
inline constexpr const char* kFileVersion = kVersionVarn;

class TForm1 : public QMainWindow {
    Q_OBJECT

  public:
    // Builds the window and runs FormCreate. `configuracion` is the settings
    // object the window owns (not loaded yet); by default one over the
    // system's protected store.
    explicit TForm1(std::unique_ptr<TConfiguracion> configuracion = nullptr,
                    QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up, in order: title, idle state, connection and controller, the
    // settings loaded and their proxy applied when complete, the output
    // folder defaulted and created, the process-wide formats, the interval
    // (today - 31 .. today - 1) and the plant list. An error shows its box
    // and skips the remaining steps.
    void FormCreate();
    void mostrarVersion();
    // Asks for the plant list (off this thread); centralesCargadas follows.
    void cargarCentrales();
    void bcargar__cb_centralesClick();
    // Clears the measure list and asks for the chosen plant's types;
    // tiposCargados follows.
    void cb_centralesChange();
    void lAllClick();
    void lNoneClick();
    void btGenerarSeriesClick();
    void GENERAR_TODASClick();
    void blog__cancelarClick();
    void miConfiguracionClick();
    void miInicioDeSesionClick();
    // Plots an existing series file (.sas, .ods, .xlsx or .xls) on the
    // chart page.
    void miAbrirSerieClick();
    // Reads a past job's parameters file and fills the form with it: the
    // interval (a fixed one), the step, "sas->ods" (and the format of the
    // workbook copy found beside the job's series file), the plant when the
    // file's name gives it ("c<id>_…") and, once its types have loaded, its
    // measures ticked in the job's order. What cannot be filled is said in
    // one box. trabajoAbierto follows each time the form has been filled.
    void miAbrirTrabajoClick();
    // Move the chosen item of the measure list one row up or down (its tick
    // goes with it): the ticked items' order is the file's column order.
    void SubirMedida();
    void BajarMedida();
    // The rolling interval's dates from today: the last sbDiasMovil days,
    // ending yesterday.
    void AplicarIntervaloMovil();

    void logPaso(const std::string& texto);
    void iniciarProceso();
    void finalizarProceso();

    // The day number of a date edit's value, optionally one minute later.
    static int32_t DiaDe(const QDateTimeEdit* edicion, bool masUnMinuto);

    bool Ocupada() const { return trabajando_; }
    TDBrosxCon& conexion();
    TConfiguracion& configuracion() { return *configuracion_; }

  signals:
    // A plant list request ended (filled, or its box shown).
    void centralesCargadas();
    // A measure-type request ended (filled, or its box shown).
    void tiposCargados();
    // A command ended: window idle again, its box shown and the chart
    // updated.
    void trabajoTerminado();
    // A series file opened from the menu was plotted (or its error shown).
    void serieAbierta();
    // A job opened from the menu has filled the form as far as it can now
    // (or its error was shown).
    void trabajoAbierto();

  protected:
    // While a command runs the window stays open and closes once it ends.
    void closeEvent(QCloseEvent* evento) override;

  private:
    // The controls, named as their objectName (tests and accessibility
    // find them by it), and the form's state.
    int32_t idCentral = 0;
    int32_t kDiaDesde = 0;
    int32_t kDiaHasta = 0;
    // True while a command runs; "CANCELAR" clears it.
    std::atomic<bool> procesando{false};

    QMenu* miArchivo;
    QAction* miConfiguracion;
    QAction* miInicioDeSesion;
    QAction* miAbrirSerie;
    QAction* miAbrirTrabajo;
    QAction* miSalir;  // closes the window (as its close button does)
    QTabWidget* Paginas;
    QWidget* ts_scada;
    QLabel* Label15;
    QComboBox* cb_centrales;
    QPushButton* bcargar__cb_centrales;
    QGroupBox* GroupBox1;
    QListWidget* clb_TiposMedidaScada;
    QPushButton* btSeleccionarTodas;
    QPushButton* btNinguna;
    QPushButton* btSubirMedida;
    QPushButton* btBajarMedida;
    // Which measure Var(vel), the deviation column, follows: the first ticked.
    QLabel* lVarVel;
    QGroupBox* GroupBox2;
    QLabel* Label17;
    QLabel* Label18;
    QDateTimeEdit* de_Desde;
    QDateTimeEdit* de_Hasta;
    // The rolling interval: when ticked, the dates follow today (the last
    // sbDiasMovil days, ending yesterday) and cannot be edited.
    QCheckBox* cbIntervaloMovil;
    QSpinBox* sbDiasMovil;
    QLabel* lDiasMovil;
    QGroupBox* rgFrecuenciaDeMuestreo;
    QButtonGroup* rgFrecuenciaItems;
    QRadioButton* rbDiezminutal;
    QRadioButton* rbHoraria;
    QCheckBox* cbSASToODS;
    QLabel* lFormatoLibro;
    QComboBox* cbFormatoLibro;   // ".ods" or ".xlsx": the format of the "sas->ods" copy
    QCheckBox* cbFecharSalidas;  // the interval in the output names
    QPushButton* btGenerarSeries;
    QPushButton* GENERAR_TODAS;
    TGraficoSeries* ts_grafico;
    QGroupBox* pLog;
    QPlainTextEdit* mlog__pasos;
    // Days checked of the days the job checks (every measure's days), a total
    // fixed when the job starts; lProgreso says "medida i de n" beside it.
    QProgressBar* pbDias;
    QLabel* lProgreso;
    QPushButton* blog__cancelar;

    void ConstruirMenu();
    QWidget* ConstruirPaginaScada();
    void ConstruirPanelLog();
    void FijarOrdenDeTabulacion();
    // The wiring of the measure order, the rolling interval and "Abrir
    // trabajo…" (ventana_principal_medidas.cpp).
    void ConectarMedidasEIntervalo();
    void MoverMedida(int desplazamiento);
    // lVarVel and the enabled state of the two move buttons, after any
    // change of the list.
    void MostrarOrdenDeMedidas();
    // Ticks exactly the items `marcados` (rows, in the wanted order) and puts
    // them in that order in the rows the ticked items take (OrdenConMarcados).
    void MarcarEnOrden(const std::vector<size_t>& marcados);
    // The rolling interval or the fixed dates of the last successful job.
    void RecordarIntervalo();
    void RestaurarIntervalo();
    // A types answer for the job being opened: finds the job's measures
    // among `items` (by their nid_Medida, asked off this thread, then by
    // name) and ticks them in the job's order.
    void MarcarMedidasDelTrabajo(int pedido, const std::vector<std::string>& items);
    // After the settings were loaded or saved: shows the store's notice, if
    // any, and sends the saved proxy to the catalogue's connection.
    void AplicarConfiguracion();
    // Puts the saved proxy (or none) on the catalogue's connection, which
    // every command copies.
    void AplicarProxyGuardado();

    // Runs a command's work on a worker thread over a copy of the
    // connection, with both generate buttons disabled; its end (result or
    // error) comes back to this thread.
    void LanzarComando(
        std::function<TResultadoComando(TDBrosxCon&, const TSeguimientoTrabajo&)> trabajo);
    // A command's progress and cancel check, each queuing its effect to this
    // thread.
    TSeguimientoTrabajo SeguimientoHaciaVentana();
    void MostrarEnGrafico(const TResultadoComando& r);
    // The bar's total for a job of `medidas` synchronisations of `dias` days.
    void PrepararAvance(size_t medidas, size_t dias);
    void MostrarAvance();
    // What the job ended with: the log lines, the files and the box.
    void InformarFin(const TResultadoComando& r);
    // The analyst's last choices (QSettings): saved after a successful
    // "GENERAR SERIES", the step and the workbook restored at start, the
    // plant and its ticked types once the plant list has loaded.
    void RecordarEleccion(const TPedidoSeries& pedido);
    void RestaurarOpciones();
    void RestaurarCentral();
    // True when the plant list's text is one of its items (typing may leave
    // a text that names no plant).
    bool CentralElegida() const;
    QString ItemDeCentral(const std::string& archivo) const;

    std::unique_ptr<TukestroController> controlador;
    std::unique_ptr<TConfiguracion> configuracion_;
    std::unique_ptr<QThreadPool> hilos_;
    bool trabajando_ = false;
    bool cerrarAlTerminar_ = false;
    // Set by "CANCELAR" while a job runs; read by the job's thread.
    std::atomic<bool> cancelarTrabajo_{false};
    bool cargandoCentrales_ = false;
    int pedidoTipos_ = 0;  // number of the last measure-type request
    // The measure-type request whose answer gets the remembered ticks, and
    // those type ids.
    int pedidoRestaurar_ = -1;
    std::vector<int32_t> tiposARestaurar_;
    bool centralRestaurada_ = false;
    // The running command: "GENERAR SERIES" (its request is remembered when
    // it succeeds) or every plant's power; its interval and folder.
    bool trabajoEsSeries_ = false;
    TPedidoSeries pedidoEnCurso_;
    int32_t desdeEnCurso_ = 0, hastaEnCurso_ = 0;
    std::string carpetaEnCurso_;
    std::unique_ptr<TAvanceFijo> avance_;
    // The job opened from the menu whose measures wait for its plant's types,
    // and the number of the types request that brings them.
    std::optional<TSolicitudSeries> trabajoPendiente_;
    int pedidoTrabajo_ = -1;
};

}  // namespace varn
