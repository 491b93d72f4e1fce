// The measure order of the main window (which measure Var(vel) follows),
// its rolling interval and "Abrir trabajo…": the form filled from a past
// job's parameters file.
#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <algorithm>

#include "catalogue/controlador_catalogo.h"
#include "controles.h"
#include "desktop/trabajo_abierto.h"
#include "presentador_mensajes.h"
#include "query/urosx.h"
#include "segundo_plano.h"
#include "series/parametros.h"
#include "ventana_principal.h"

namespace varn {
namespace {

// QSettings keys of the interval of the last successful job: the rolling
// interval's days (0 for fixed dates) or the fixed dates (yyyy-MM-dd).
const QString kClaveDiasMovil = QStringLiteral("ultimo_trabajo/intervalo_movil_dias");
const QString kClaveDesde = QStringLiteral("ultimo_trabajo/desde");
const QString kClaveHasta = QStringLiteral("ultimo_trabajo/hasta");

// Day 0 is 1899-12-30, so day 1 is 1899-12-31 and day -1 is 1899-12-29; the parameters file's
// diaDesde and diaHasta are read this way.
QDate FechaDeDia(int32_t dia) { return QDate(1899, 12, 30).addDays(dia); }

}  // namespace

// Wires the order buttons, their Ctrl+Up and Ctrl+Down shortcuts and the rolling-interval
// controls. It also ties every change of the measure list's model to MostrarOrdenDeMedidas, so the
// Var(vel) label and the buttons follow insertions, removals, resets and tick changes.
void TForm1::ConectarMedidasEIntervalo() {
    connect(miAbrirTrabajo, &QAction::triggered, this, &TForm1::miAbrirTrabajoClick);
    connect(btSubirMedida, &QPushButton::clicked, this, &TForm1::SubirMedida);
    connect(btBajarMedida, &QPushButton::clicked, this, &TForm1::BajarMedida);
    for (const auto& [tecla, mover] : {std::pair{Qt::Key_Up, &TForm1::SubirMedida},
                                       std::pair{Qt::Key_Down, &TForm1::BajarMedida}}) {
        auto* atajo = new QShortcut(QKeySequence(Qt::CTRL | tecla), clb_TiposMedidaScada);
        // With WidgetShortcut the keys act only while the list itself has focus, so Ctrl+Up in a
        // date edit or elsewhere is left to that control.
        atajo->setContext(Qt::WidgetShortcut);
        connect(atajo, &QShortcut::activated, this, mover);
    }
    QAbstractItemModel* modelo = clb_TiposMedidaScada->model();
    const auto mostrar = [this] { MostrarOrdenDeMedidas(); };
    connect(modelo, &QAbstractItemModel::rowsInserted, this, mostrar);
    connect(modelo, &QAbstractItemModel::rowsRemoved, this, mostrar);
    connect(modelo, &QAbstractItemModel::modelReset, this, mostrar);
    connect(modelo, &QAbstractItemModel::dataChanged, this, mostrar);
    connect(clb_TiposMedidaScada, &QListWidget::currentRowChanged, this, mostrar);

    // Ticked, the days decide the dates and the date edits are locked. Unticked, the edits are
    // freed and keep whatever dates the rolling interval last set.
    connect(cbIntervaloMovil, &QCheckBox::toggled, this, [this](bool movil) {
        sbDiasMovil->setEnabled(movil);
        de_Desde->setEnabled(!movil);
        de_Hasta->setEnabled(!movil);
        if (movil) AplicarIntervaloMovil();
    });
    // A change of days while the interval is fixed only stores the number; the dates move only
    // once the box is ticked.
    connect(sbDiasMovil, &QSpinBox::valueChanged, this, [this] {
        if (cbIntervaloMovil->isChecked()) AplicarIntervaloMovil();
    });
    // Run once at wiring time so the label and buttons match the list as it is, before any signal
    // arrives.
    MostrarOrdenDeMedidas();
}

void TForm1::MostrarOrdenDeMedidas() {
    QString primera;
    // Stops at the first ticked item. An empty list, or one with nothing ticked, leaves primera
    // empty and selects the generic text.
    for (int i = 0; i < clb_TiposMedidaScada->count() && primera.isEmpty(); ++i) {
        const QListWidgetItem* item = clb_TiposMedidaScada->item(i);
        if (item->checkState() == Qt::Checked) primera = item->text();
    }
    QString texto =
        primera.isEmpty()
            ? QStringLiteral("Var(vel) será la desviación de la primera medida marcada.")
            : QStringLiteral(
                  "Var(vel) será la desviación de: %1 (la primera marcada; "
                  "«Subir» pone otra antes)")
                  .arg(Texto(textoDeItem(Bytes(primera))));
    // Units "°" close an angle's item: its spread is no deviation.
    if (primera.endsWith(QStringLiteral("(°)"))) {
        // The angle notice is added after the measure's name and does not replace it.
        texto += QStringLiteral(". Es un ángulo: ponga primero una medida que no lo sea.");
    }
    lVarVel->setText(texto);
    // With no current row (-1), both buttons are disabled. With 4 items and row 3 current, Subir
    // is enabled and Bajar is not.
    const int fila = clb_TiposMedidaScada->currentRow();
    btSubirMedida->setEnabled(fila > 0);
    btBajarMedida->setEnabled(fila >= 0 && fila + 1 < clb_TiposMedidaScada->count());
}

void TForm1::SubirMedida() { MoverMedida(-1); }
void TForm1::BajarMedida() { MoverMedida(+1); }

void TForm1::MoverMedida(int desplazamiento) {
    const int fila = clb_TiposMedidaScada->currentRow();
    const int destino = fila + desplazamiento;
    // A move past either end, or with nothing chosen, does nothing.
    if (fila < 0 || destino < 0 || destino >= clb_TiposMedidaScada->count()) return;
    // A button pressed from the keyboard keeps the focus; the list keeps its
    // chosen item, now in its new row.
    QListWidgetItem* item = clb_TiposMedidaScada->takeItem(fila);
    // The same item object is reinserted, so its tick travels with it. Making it current again
    // lets repeated presses keep moving that measure.
    clb_TiposMedidaScada->insertItem(destino, item);
    clb_TiposMedidaScada->setCurrentItem(item);
    MostrarOrdenDeMedidas();
}

// marcados holds row indices of the list as it stands; orden[r] is the old index of the item
// placed at row r. Every item is taken out, ticked only if its index appears in marcados
// (duplicates count once), and added back in that order.
void TForm1::MarcarEnOrden(const std::vector<size_t>& marcados) {
    const size_t n = static_cast<size_t>(clb_TiposMedidaScada->count());
    const std::vector<size_t> orden = OrdenConMarcados(n, marcados);
    std::vector<QListWidgetItem*> items(n);
    // Taken from the last row back, so the rows still to be taken keep their indices.
    for (size_t i = n; i-- > 0;) items[i] = clb_TiposMedidaScada->takeItem(static_cast<int>(i));
    for (size_t i = 0; i < n; ++i) {
        items[i]->setCheckState(
            std::count(marcados.begin(), marcados.end(), i) > 0 ? Qt::Checked : Qt::Unchecked);
    }
    for (size_t r = 0; r < n; ++r) clb_TiposMedidaScada->addItem(items[orden[r]]);
    MostrarOrdenDeMedidas();
}

// N days ending yesterday: from today minus N to today minus 1, at midnight. With N = 3 on
// 2024-03-10 this gives 2024-03-07 to 2024-03-09.
void TForm1::AplicarIntervaloMovil() {
    const QDate hoy = QDate::currentDate();
    de_Desde->setDateTime(QDateTime(hoy.addDays(-sbDiasMovil->value()), QTime(0, 0)));
    de_Hasta->setDateTime(QDateTime(hoy.addDays(-1), QTime(0, 0)));
}

// A rolling interval stores only its day count and deletes the fixed dates, so a later window
// recomputes them from its own today. A fixed interval stores 0 days and both dates as yyyy-MM-dd.
void TForm1::RecordarIntervalo() {
    QSettings ajustes;
    if (cbIntervaloMovil->isChecked()) {
        ajustes.setValue(kClaveDiasMovil, sbDiasMovil->value());
        ajustes.remove(kClaveDesde);
        ajustes.remove(kClaveHasta);
    } else {
        ajustes.setValue(kClaveDiasMovil, 0);
        ajustes.setValue(kClaveDesde, de_Desde->date().toString(Qt::ISODate));
        ajustes.setValue(kClaveHasta, de_Hasta->date().toString(Qt::ISODate));
    }
}

void TForm1::RestaurarIntervalo() {
    const QSettings ajustes;
    const int dias = ajustes.value(kClaveDiasMovil, 0).toInt();
    // A stored count inside the spin box's range restores the rolling interval. Any other count,
    // including a missing key read as 0 when the range excludes 0, falls through to the fixed
    // dates.
    if (dias >= sbDiasMovil->minimum() && dias <= sbDiasMovil->maximum()) {
        sbDiasMovil->setValue(dias);
        cbIntervaloMovil->setChecked(true);  // the dates follow today
        // Called directly because setChecked on a box that is already ticked emits no toggled, so
        // the lambda would not refresh the dates.
        AplicarIntervaloMovil();
        return;
    }
    const QDate desde = QDate::fromString(ajustes.value(kClaveDesde).toString(), Qt::ISODate);
    const QDate hasta = QDate::fromString(ajustes.value(kClaveHasta).toString(), Qt::ISODate);
    if (!desde.isValid() || !hasta.isValid()) return;  // the start's default stays
    de_Desde->setDateTime(QDateTime(desde, QTime(0, 0)));
    de_Hasta->setDateTime(QDateTime(hasta, QTime(0, 0)));
}

// The chooser opens in the output folder. If parsing fails, only the error box is shown and
// nothing on the form is changed. trabajoAbierto is still emitted, so anything waiting on it is
// released.
void TForm1::miAbrirTrabajoClick() {
    const std::optional<QString> elegido = Presentador().ElegirArchivo(
        this, QStringLiteral("Abrir trabajo"), Texto(configuracion_->datos_scada_archivo),
        QStringLiteral("Trabajos (*_params.txt);;Todos los archivos (*)"));
    if (!elegido) return;
    const std::string archivo = Bytes(*elegido);
    TSolicitudSeries trabajo;
    try {
        trabajo = LeerParametros(archivo);
    } catch (const std::exception& e) {
        Presentador().Error(this, Texto(e.what()));
        emit trabajoAbierto();
        return;
    }

    // What the form shows now: the job's own dates, its step, the workbook.
    cbIntervaloMovil->setChecked(false);
    de_Desde->setDateTime(QDateTime(FechaDeDia(trabajo.diaDesde), QTime(0, 0)));
    de_Hasta->setDateTime(QDateTime(FechaDeDia(trabajo.diaHasta), QTime(0, 0)));
    (trabajo.minutos == 60 ? rbHoraria : rbDiezminutal)->setChecked(true);
    cbSASToODS->setChecked(trabajo.generarLibro);
    // The format of the copy the job left, when it left one.
    const int formato =
        cbFormatoLibro->findText(Texto(FormatoLibroDelTrabajo(archivo, trabajo.minutos)));
    // If the copy's format is not among the combo's entries, the current choice stays.
    if (formato >= 0) cbFormatoLibro->setCurrentIndex(formato);
    QStringList avisos;
    if (trabajo.minutos != 10 && trabajo.minutos != 60) {
        avisos << QStringLiteral(
                      "El trabajo toma una muestra cada %1 minutos; la ventana ofrece "
                      "10 y 60: quedó elegido «diezminutal».")
                      .arg(trabajo.minutos);
    }

    // Its measures are ticked once the plant's types have loaded.
    trabajoPendiente_ = trabajo;
    // pedidoTrabajo_ is cleared here. If it is still negative at the end, no request for the
    // plant's types has taken the job, so trabajoAbierto is emitted there.
    pedidoTrabajo_ = -1;
    const int32_t central = CentralDeNombreArchivo(archivo);
    int fila = -1;
    // A central below 0 means the file name gave no plant, and the search is skipped. Items whose
    // id cannot be read are skipped silently.
    for (int i = 0; central >= 0 && i < cb_centrales->count() && fila < 0; ++i) {
        try {
            if (idDeItem(Bytes(cb_centrales->itemText(i))) == central) fila = i;
        } catch (const std::exception&) {
        }
    }
    if (fila < 0) {
        const QString motivo = central < 0 ? QStringLiteral(
                                                 "El nombre del archivo no indica la central "
                                                 "(c<id>_params.txt).")
                                           : QStringLiteral(
                                                 "La central %1 del trabajo no está en la lista de "
                                                 "centrales.")
                                                 .arg(central);
        // No matching plant: if one is already chosen, its types are asked for again so the job's
        // measures are ticked there. Otherwise the job waits for the user to choose a plant.
        if (CentralElegida()) {
            // The plant already chosen is the analyst's best guess.
            avisos << motivo + QStringLiteral(
                                   " Sus medidas se marcan en la central elegida, "
                                   "«%1».")
                                   .arg(cb_centrales->currentText());
            // Called directly because a plant that is already current emits no index change of its
            // own.
            cb_centralesChange();
        } else {
            avisos << motivo + QStringLiteral(
                                   " Elija la central: sus medidas se marcarán como "
                                   "en el trabajo.");
        }
    } else if (fila == cb_centrales->currentIndex() && CentralElegida()) {
        cb_centralesChange();  // the same plant: its types again, for the job
    } else {
        cb_centrales->setCurrentIndex(fila);  // asks for its types
    }
    // All notices appear together in one box rather than one box each.
    if (!avisos.isEmpty()) Presentador().Informacion(this, avisos.join(QStringLiteral("\n")));
    if (pedidoTrabajo_ < 0) emit trabajoAbierto();
}

void TForm1::MarcarMedidasDelTrabajo(int pedido, const std::vector<std::string>& items) {
    // If no job is pending or the plant has no types, the job is dropped and its waiters are
    // released.
    if (!trabajoPendiente_ || items.empty()) {
        // No types came (their box was shown): the job's measures wait no more.
        trabajoPendiente_.reset();
        pedidoTrabajo_ = -1;
        emit trabajoAbierto();
        return;
    }
    // The measure id of each item: what the job's nid_Medida are compared with.
    TDBrosxCon copia = conexion();
    // The worker gets its own copy of the connection and a copy of the item texts, so it never
    // touches the window. It returns one nid_Medida per item, in list order.
    EnSegundoPlanoConError(
        this, hilos_.get(),
        [copia, central = idCentral, items]() mutable {
            TukestroController catalogo(copia);
            std::vector<int32_t> nids;
            for (const std::string& item : items) {
                nids.push_back(catalogo.NidMedida(central, idDeItem(item)));
            }
            return nids;
        },
        [this, pedido, items](const ConError<std::vector<int32_t>>& r) {
            // The reply is ignored if a newer types request or another job has come since, or if
            // the job was already handled.
            if (pedido != pedidoTipos_ || pedido != pedidoTrabajo_ || !trabajoPendiente_) return;
            const TSolicitudSeries trabajo = *trabajoPendiente_;
            // Cleared before marking, so the job is applied only once even if another reply
            // arrives.
            trabajoPendiente_.reset();
            pedidoTrabajo_ = -1;
            // Without the ids (a failed query) the names still match.
            const std::vector<int> encontrados = ItemsDelTrabajo(trabajo, items, r.valor);
            std::vector<size_t> marcados;
            QStringList faltan;
            // encontrados follows the job's measure order, so marcados keeps that order and
            // MarcarEnOrden places the ticked items the way the job listed them.
            for (size_t m = 0; m < encontrados.size(); ++m) {
                if (encontrados[m] >= 0) {
                    marcados.push_back(static_cast<size_t>(encontrados[m]));
                } else {
                    // Each unmatched measure is named with its nid_Medida, so a renamed or absent
                    // measure can be recognised.
                    faltan << QStringLiteral("%1 (nid_Medida %2)")
                                  .arg(Texto(trabajo.medidas[m].nombre))
                                  .arg(trabajo.medidas[m].nidMedida);
                }
            }
            MarcarEnOrden(marcados);
            if (!faltan.isEmpty()) {
                Presentador().Informacion(
                    this, QStringLiteral("Estas medidas del trabajo no están entre las de la "
                                         "central y quedaron sin marcar: %1.")
                              .arg(faltan.join(QStringLiteral(", "))));
            }
            // Emitted only after the list is reordered and any missing measures are reported.
            emit trabajoAbierto();
        });
}

}  // namespace varn
