// The controls of the main window and their layout: built once by the
// constructor; the behaviour is in ventana_principal.cpp.
#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include "controles.h"
#include "ventana_principal.h"

namespace varn {

// Creates the "Archivo" menu: four entries, a separator, then "Salir". Nothing here connects any
// action's triggered signal, so an entry added here does nothing until it is wired elsewhere; the
// objectNames set here are how it is then found.
void TForm1::ConstruirMenu() {
    miArchivo = menuBar()->addMenu(QStringLiteral("&Archivo"));
    miArchivo->setObjectName(QStringLiteral("miArchivo"));
    // The QMenu and the menu-bar action that opens it are separate objects. Both carry the same
    // name, so a search by objectName finds the entry whatever type it looks for.
    miArchivo->menuAction()->setObjectName(QStringLiteral("miArchivo"));
    miConfiguracion = miArchivo->addAction(QStringLiteral("&Configuración"));
    miConfiguracion->setObjectName(QStringLiteral("miConfiguracion"));
    miInicioDeSesion = miArchivo->addAction(QStringLiteral("&Iniciar sesión"));
    miInicioDeSesion->setObjectName(QStringLiteral("miInicioDeSesion"));
    miAbrirSerie = miArchivo->addAction(QStringLiteral("A&brir serie…"));
    miAbrirSerie->setObjectName(QStringLiteral("miAbrirSerie"));
    // QKeySequence::Open is the platform's standard open key (Ctrl+O on most systems), so "Abrir
    // trabajo…" needs its own, different combination.
    miAbrirSerie->setShortcut(QKeySequence::Open);
    // A past job's parameters file fills the form, to run it again or change it.
    miAbrirTrabajo = miArchivo->addAction(QStringLiteral("Abrir &trabajo…"));
    miAbrirTrabajo->setObjectName(QStringLiteral("miAbrirTrabajo"));
    // Ctrl+Shift+O keeps this entry apart from the standard Open key that "Abrir serie…" already
    // takes, so the two entries never share a shortcut.
    miAbrirTrabajo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    // Closing from the keyboard, also where no window manager offers it
    // (Ctrl+Q everywhere: the platform's own quit key is not defined on all).
    miArchivo->addSeparator();
    miSalir = miArchivo->addAction(QStringLiteral("&Salir"));
    miSalir->setObjectName(QStringLiteral("miSalir"));
    miSalir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// Builds the series page: the plant row, the measure box, the interval, the step, the workbook
// options and the two generate buttons. Every control is parented, directly or through a group
// box, to `pagina`, which is returned without a parent; the caller must place it (in Paginas) so
// that it is shown and owned.
QWidget* TForm1::ConstruirPaginaScada() {
    auto* pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("ts_scada"));

    Label15 = Etiqueta("Label15", QStringLiteral("&Central:"), pagina);
    // The bold font starts from the label's own font, so only its weight changes and its family
    // and size stay those of the other labels.
    QFont negrita = Label15->font();
    negrita.setBold(true);
    Label15->setFont(negrita);
    cb_centrales = new QComboBox(pagina);
    cb_centrales->setObjectName(QStringLiteral("cb_centrales"));
    // Typing any part of a plant's name filters the list, whatever its case
    // and accents; the items keep their "id: name" form and only an item's
    // whole text counts as chosen.
    cb_centrales->setEditable(true);
    // With NoInsert, pressing Enter on a typed text never adds it as an item. The list therefore
    // holds only the plants that were loaded, which is what lets CentralElegida treat "text equals
    // an item" as "a plant is chosen".
    cb_centrales->setInsertPolicy(QComboBox::NoInsert);
    cb_centrales->lineEdit()->setPlaceholderText(
        QStringLiteral("escriba parte del nombre o elija de la lista"));
    QCompleter* buscador = BuscadorPlegado(cb_centrales);
    // The completer shares the combo's own model, so plants loaded later (cargarCentrales, the
    // "cargar..." button) are searchable without setting the model again.
    buscador->setModel(cb_centrales->model());
    buscador->setMaxVisibleItems(12);
    cb_centrales->setCompleter(buscador);
    // A minimum of 30 characters keeps the combo wide enough for "id: name" texts from the start,
    // instead of resizing as the list fills.
    cb_centrales->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cb_centrales->setMinimumContentsLength(30);
    Rotular(Label15, cb_centrales);
    bcargar__cb_centrales = Boton("bcargar__cb_centrales", QStringLiteral("car&gar..."), pagina);
    bcargar__cb_centrales->setAccessibleDescription(
        QStringLiteral("Volver a pedir el listado de centrales"));

    GroupBox1 = new QGroupBox(QStringLiteral("Seleccione las &medidas a bajar"), pagina);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    clb_TiposMedidaScada = new QListWidget(GroupBox1);
    clb_TiposMedidaScada->setObjectName(QStringLiteral("clb_TiposMedidaScada"));
    // The list takes the group's title, through SinMnemonico, as its accessible name, so a screen
    // reader names the list after the box it sits in.
    clb_TiposMedidaScada->setAccessibleName(SinMnemonico(GroupBox1->title()));
    btSeleccionarTodas = Boton("btSeleccionarTodas", QStringLiteral("&Todas"), GroupBox1);
    btNinguna = Boton("btNinguna", QStringLiteral("&Ninguna"), GroupBox1);
    // The order of the ticked measures is the order of the file's columns,
    // and Var(vel) follows the first: these move the chosen item (also
    // Ctrl+Up and Ctrl+Down in the list), and lVarVel says which it is.
    btSubirMedida = Boton("btSubirMedida", QStringLiteral("S&ubir"), GroupBox1);
    btSubirMedida->setAccessibleDescription(
        QStringLiteral("Sube la medida elegida en la lista (Ctrl+Arriba); la primera medida "
                       "marcada es la que sigue Var(vel)"));
    btSubirMedida->setToolTip(btSubirMedida->accessibleDescription());
    btBajarMedida = Boton("btBajarMedida", QStringLiteral("&Bajar"), GroupBox1);
    btBajarMedida->setAccessibleDescription(
        QStringLiteral("Baja la medida elegida en la lista (Ctrl+Abajo)"));
    btBajarMedida->setToolTip(btBajarMedida->accessibleDescription());
    // Both move buttons start disabled because the list is empty until a plant's types arrive;
    // MostrarOrdenDeMedidas sets their state after each change of the list.
    btSubirMedida->setEnabled(false);
    btBajarMedida->setEnabled(false);
    lVarVel = Etiqueta("lVarVel", QString(), GroupBox1);
    lVarVel->setWordWrap(true);
    // The list spans row 0 across all five columns, the four buttons take columns 0–3 of row 1 and
    // lVarVel spans row 2. Column 4 alone stretches, so the buttons keep their natural width,
    // packed to the left.
    auto* medidas = new QGridLayout(GroupBox1);
    medidas->addWidget(clb_TiposMedidaScada, 0, 0, 1, 5);
    medidas->addWidget(btSeleccionarTodas, 1, 0);
    medidas->addWidget(btNinguna, 1, 1);
    medidas->addWidget(btSubirMedida, 1, 2);
    medidas->addWidget(btBajarMedida, 1, 3);
    medidas->addWidget(lVarVel, 2, 0, 1, 5);
    medidas->setColumnStretch(4, 1);

    GroupBox2 = new QGroupBox(QStringLiteral("Intervalo temporal"), pagina);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    Label17 = Etiqueta("Label17", QStringLiteral("&desde (>=)"), GroupBox2);
    Label18 = Etiqueta("Label18", QStringLiteral("&hasta (<=)"), GroupBox2);
    // Builds both date edits the same way, each inside GroupBox2 and paired with its label through
    // Rotular, so the two cannot drift apart in format or popup.
    const auto fecha = [&](const char* nombre, QLabel* etiqueta) {
        auto* e = new QDateTimeEdit(GroupBox2);
        e->setObjectName(QString::fromLatin1(nombre));
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));  // day-month-year, 10 characters
        e->setCalendarPopup(true);
        Rotular(etiqueta, e);
        return e;
    };
    de_Desde = fecha("de_Desde", Label17);
    de_Hasta = fecha("de_Hasta", Label18);
    // A rolling interval: the last N days, ending yesterday, whatever the day
    // the window is started or the job run.
    cbIntervaloMovil = new QCheckBox(QStringLiteral("mó&vil: últimos"), GroupBox2);
    cbIntervaloMovil->setObjectName(QStringLiteral("cbIntervaloMovil"));
    cbIntervaloMovil->setAccessibleName(QStringLiteral("Intervalo móvil: los últimos días"));
    cbIntervaloMovil->setAccessibleDescription(
        QStringLiteral("Las fechas siguen a hoy: los últimos días elegidos, hasta ayer, también "
                       "al abrir la ventana otro día"));
    cbIntervaloMovil->setToolTip(cbIntervaloMovil->accessibleDescription());
    sbDiasMovil = new QSpinBox(GroupBox2);
    sbDiasMovil->setObjectName(QStringLiteral("sbDiasMovil"));
    // At least one day; 3660 is ten years of 366 days.
    sbDiasMovil->setRange(1, 3660);
    // With 31, AplicarIntervaloMovil gives today − 31 .. today − 1, the same dates FormCreate sets
    // for the fixed interval.
    sbDiasMovil->setValue(31);  // the interval the window starts with: 31 days to yesterday
    // Starts disabled, matching cbIntervaloMovil unticked; enabling it is left to the wiring of
    // the rolling interval.
    sbDiasMovil->setEnabled(false);
    lDiasMovil = Etiqueta("lDiasMovil", QStringLiteral("días, hasta ayer"), GroupBox2);
    sbDiasMovil->setAccessibleName(QStringLiteral("Cantidad de días del intervalo móvil"));
    auto* movil = new QHBoxLayout;
    movil->addWidget(sbDiasMovil);
    movil->addWidget(lDiasMovil);
    movil->addStretch(1);
    auto* intervalo = new QGridLayout(GroupBox2);
    intervalo->addWidget(Label17, 0, 0);
    intervalo->addWidget(de_Desde, 0, 1);
    intervalo->addWidget(Label18, 1, 0);
    intervalo->addWidget(de_Hasta, 1, 1);
    intervalo->addWidget(cbIntervaloMovil, 2, 0);
    // The spin box and its label sit in column 1 of row 2, so they line up under the two date
    // edits.
    intervalo->addLayout(movil, 2, 1);

    rgFrecuenciaDeMuestreo = new QGroupBox(QStringLiteral("Frecuencia de muestreo."), pagina);
    rgFrecuenciaDeMuestreo->setObjectName(QStringLiteral("rgFrecuenciaDeMuestreo"));
    rbDiezminutal = new QRadioButton(QStringLiteral("die&zminutal"), rgFrecuenciaDeMuestreo);
    rbDiezminutal->setAccessibleName(QStringLiteral("diezminutal"));
    rbDiezminutal->setObjectName(QStringLiteral("rbDiezminutal"));
    rbHoraria = new QRadioButton(QStringLiteral("ho&raria"), rgFrecuenciaDeMuestreo);
    rbHoraria->setAccessibleName(QStringLiteral("horaria"));
    rbHoraria->setObjectName(QStringLiteral("rbHoraria"));
    // The ids are 0 for diezminutal and 1 for horaria: any reading of the group's checkedId() gets
    // these numbers, so swapping them changes which step a job asks for.
    rgFrecuenciaItems = new QButtonGroup(rgFrecuenciaDeMuestreo);
    rgFrecuenciaItems->addButton(rbDiezminutal, 0);
    rgFrecuenciaItems->addButton(rbHoraria, 1);
    // Ten-minute is the starting step; a remembered step may replace it when the options are
    // restored.
    rbDiezminutal->setChecked(true);
    auto* frecuencia = new QGridLayout(rgFrecuenciaDeMuestreo);
    frecuencia->addWidget(rbDiezminutal, 0, 0);
    frecuencia->addWidget(rbHoraria, 0, 1);

    cbSASToODS = new QCheckBox(QStringLiteral("sas->&ods"), pagina);
    cbSASToODS->setObjectName(QStringLiteral("cbSASToODS"));
    // The accessible name drops the "&" mnemonic, so a screen reader says "sas->ods" rather than
    // the raw text.
    cbSASToODS->setAccessibleName(SinMnemonico(cbSASToODS->text()));
    cbSASToODS->setAccessibleDescription(QStringLiteral(
        "Escribir también una copia del archivo de series en un libro, en el formato elegido"));
    // The copy's format: .ods as the parameters file's "Generar ODS." says,
    // or .xlsx for those who open it in Excel.
    lFormatoLibro = Etiqueta("lFormatoLibro", QStringLiteral("&formato:"), pagina);
    cbFormatoLibro = new QComboBox(pagina);
    cbFormatoLibro->setObjectName(QStringLiteral("cbFormatoLibro"));
    cbFormatoLibro->addItems({QStringLiteral(".ods"), QStringLiteral(".xlsx")});
    Rotular(lFormatoLibro, cbFormatoLibro);
    cbFormatoLibro->setAccessibleName(QStringLiteral("Formato del libro"));
    cbFormatoLibro->setToolTip(QStringLiteral("Formato de la copia en libro que pide «sas->ods»"));
    // Disabled at start, like cbSASToODS unticked: the format only matters when the workbook copy
    // is asked for.
    cbFormatoLibro->setEnabled(false);
    // Outputs named with their interval, so that a job repeated every week
    // keeps the earlier weeks' files (NombreFechado).
    cbFecharSalidas = new QCheckBox(QStringLiteral("nombr&es con fechas"), pagina);
    cbFecharSalidas->setObjectName(QStringLiteral("cbFecharSalidas"));
    cbFecharSalidas->setAccessibleName(SinMnemonico(cbFecharSalidas->text()));
    cbFecharSalidas->setAccessibleDescription(QStringLiteral(
        "Poner el intervalo en el nombre de los archivos escritos "
        "(c10_series10min_2026-12-07_2026-12-13.sas), para no reemplazar los de otro intervalo"));
    cbFecharSalidas->setToolTip(cbFecharSalidas->accessibleDescription());
    btGenerarSeries = Boton("btGenerarSeries", QStringLiteral("GENERAR &SERIES"), pagina);
    btGenerarSeries->setToolTip(QStringLiteral("Ctrl+Intro"));
    GENERAR_TODAS =
        Boton("GENERAR_TODAS", QStringLiteral("Generar &potencia de todas las centrales"), pagina);

    // The plant combo alone stretches (factor 1), so the label and the "cargar..." button keep
    // their width as the window grows.
    auto* fila = new QHBoxLayout;
    fila->addWidget(Label15);
    fila->addWidget(cb_centrales, 1);
    fila->addWidget(bcargar__cb_centrales);
    auto* derecha = new QVBoxLayout;
    derecha->addWidget(GroupBox2);
    derecha->addWidget(rgFrecuenciaDeMuestreo);
    auto* libro = new QHBoxLayout;
    libro->addWidget(cbSASToODS);
    libro->addSpacing(12);
    libro->addWidget(lFormatoLibro);
    libro->addWidget(cbFormatoLibro);
    libro->addStretch(1);
    derecha->addLayout(libro);
    derecha->addWidget(cbFecharSalidas);
    // This stretch pushes the two generate buttons to the bottom of the right column, below all
    // the options.
    derecha->addStretch(1);
    derecha->addWidget(btGenerarSeries);
    derecha->addWidget(GENERAR_TODAS);
    auto* cuerpo = new QHBoxLayout;
    // The measure box takes the extra width; the right column stays as narrow as its options
    // allow.
    cuerpo->addWidget(GroupBox1, 1);
    cuerpo->addLayout(derecha);
    auto* todo = new QVBoxLayout(pagina);
    todo->addLayout(fila);
    // The body takes all the extra height, so the plant row stays one line high and the measure
    // list grows.
    todo->addLayout(cuerpo, 1);
    return pagina;
}

// Builds the log panel: the steps log, the progress bar with its "medida i de n" label, and the
// cancel button. pLog is created without a parent, so it must be added to the window's layout by
// the caller to be shown and owned.
void TForm1::ConstruirPanelLog() {
    pLog = new QGroupBox(QStringLiteral("Procesando..."));
    pLog->setObjectName(QStringLiteral("pLog"));
    pLog->hide();  // until the first job
    mlog__pasos = new QPlainTextEdit(pLog);
    mlog__pasos->setObjectName(QStringLiteral("mlog__pasos"));
    mlog__pasos->setReadOnly(true);
    mlog__pasos->setAccessibleName(QStringLiteral("Pasos del proceso"));
    pbDias = new QProgressBar(pLog);
    pbDias->setObjectName(QStringLiteral("pbDias"));
    pbDias->setAccessibleName(QStringLiteral("Avance del trabajo"));
    lProgreso = Etiqueta("lProgreso", QString(), pLog);
    blog__cancelar = Boton("blog__cancelar", QStringLiteral("CANCE&LAR"), pLog);
    auto* progreso = new QHBoxLayout;
    progreso->addWidget(pbDias, 1);
    // The bar and the label get equal stretch and share the row's width evenly.
    progreso->addWidget(lProgreso, 1);
    auto* izquierda = new QVBoxLayout;
    izquierda->addWidget(mlog__pasos, 1);
    izquierda->addLayout(progreso);
    auto* panel = new QHBoxLayout(pLog);
    panel->addLayout(izquierda, 1);
    // Top alignment keeps the cancel button beside the log's first lines instead of centred on a
    // tall panel.
    panel->addWidget(blog__cancelar, 0, Qt::AlignTop);
}

// Chains keyboard focus through the controls in reading order, from the page tabs to the cancel
// button. It needs every listed control built first, Paginas included, so it runs after
// ConstruirPaginaScada and ConstruirPanelLog.
void TForm1::FijarOrdenDeTabulacion() {
    QWidget* orden[] = {Paginas,
                        cb_centrales,
                        bcargar__cb_centrales,
                        clb_TiposMedidaScada,
                        btSeleccionarTodas,
                        btNinguna,
                        btSubirMedida,
                        btBajarMedida,
                        de_Desde,
                        de_Hasta,
                        cbIntervaloMovil,
                        sbDiasMovil,
                        rbDiezminutal,
                        rbHoraria,
                        cbSASToODS,
                        cbFormatoLibro,
                        cbFecharSalidas,
                        btGenerarSeries,
                        GENERAR_TODAS,
                        mlog__pasos,
                        blog__cancelar};
    // Each call links one neighbouring pair, so the 21 controls take 20 calls, starting at i = 1
    // so that orden[i − 1] is always valid. A control left out of the array is not in the chain
    // and keeps Qt's default place.
    for (size_t i = 1; i < std::size(orden); ++i) setTabOrder(orden[i - 1], orden[i]);
}

}  // namespace varn
