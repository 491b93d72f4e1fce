/*
 * Builds the login dialog, paints its banner, and runs at most one login request at a time on the
 * application's thread pool. A press of Aceptar checks the login_host setting, copies both texts,
 * enters the waiting state (button disabled, busy cursor) and numbers the attempt. The background
 * result comes back to RecibirRespuesta, which handles it only while the dialog still waits and
 * only if its number is the latest. FinEspera leaves the waiting state and is called from the
 * answer, from done and from the destructor, so closing the dialog restores the cursor and makes
 * any later answer stale. Every handled answer ends with intentoTerminado.
 */
#include "dialogo_login.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QThreadPool>
#include <cmath>

#include "controles.h"
#include "presentador_mensajes.h"
#include "segundo_plano.h"
#include "support/ajustes_despliegue.h"

namespace varn {
namespace {

// The banner at the top of the dialog, drawn here (400 x 75).
QPixmap DibujarBanner() {
    const int ancho = 400, alto = 75;
    // Not filled first: the gradient below covers every pixel.
    QPixmap banner(ancho, alto);
    QPainter p(&banner);
    p.setRenderHint(QPainter::Antialiasing);

    // The gradient runs diagonally, from the top-left corner to the bottom-right one.
    QLinearGradient fondo(0, 0, ancho, alto);
    fondo.setColorAt(0.0, QColor(0x0B, 0x2E, 0x4F));
    fondo.setColorAt(1.0, QColor(0x15, 0x6F, 0x86));
    p.fillRect(banner.rect(), fondo);

    // A faint grid and a measured series across it: what the program makes.
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    // The grid starts at x = 150, leaving the left part of the banner to the two lines of text.
    for (int x = 150; x < ancho; x += 25) p.drawLine(x, 8, x, alto - 8);
    for (int y = 12; y < alto; y += 16) p.drawLine(150, y, ancho - 8, y);
    QPainterPath serie;
    // Sampled every 2 pixels from x = 150 to 392, with t growing by 1 per 40 pixels (0 to about
    // 6.05); the two terms add at most 18 + 6 = 24, so y stays between 13.5 and 61.5, inside the
    // 75-pixel height.
    for (int x = 150; x <= ancho - 8; x += 2) {
        const double t = (x - 150) / 40.0;
        const double y = alto / 2.0 - 18 * std::sin(t) * std::cos(t / 3.1) - 6 * std::sin(3.7 * t);
        // The first sample starts the path and each later one extends it.
        if (x == 150) {
            serie.moveTo(x, y);
        } else {
            serie.lineTo(x, y);
        }
    }
    p.setPen(QPen(QColor(0xF2, 0xB1, 0x34), 2.2));
    p.drawPath(serie);

    // Both fonts start from the application font, so the family follows the platform; only pixel
    // size and weight change.
    QFont grande = QApplication::font();
    grande.setPixelSize(34);
    grande.setBold(true);
    p.setFont(grande);
    p.setPen(Qt::white);
    p.drawText(QRect(14, 6, 140, 42), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VARN"));
    QFont chica = QApplication::font();
    chica.setPixelSize(12);
    p.setFont(chica);
    p.setPen(QColor(0xD5, 0xE8, 0xF0));
    p.drawText(QRect(16, 46, 140, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Datos SCADA"));
    return banner;
}

}  // namespace

// CustomizeWindowHint with only WindowTitleHint keeps the title bar but none of the default close,
// minimise or maximise buttons, which the ventana test checks.
TFLogin::TFLogin(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("TFLogin"));
    setWindowTitle(QStringLiteral("Inicio De Sesión"));
    setFixedSize(689, 419);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(DibujarBanner());
    // Sized to the pixmap, so the layout neither stretches nor scales the banner.
    Image1->setFixedSize(Image1->pixmap().size());
    Image1->setAccessibleName(QStringLiteral("VARN - Datos SCADA"));

    Label1 = new QLabel(QStringLiteral("Nombre De Usuario:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    eUsername = new QLineEdit(this);
    eUsername->setObjectName(QStringLiteral("eUsername"));
    // The buddy makes the label's mnemonic move focus to the edit; the accessible name repeats the
    // label's text.
    Label1->setBuddy(eUsername);
    eUsername->setAccessibleName(Label1->text());

    Label2 = new QLabel(QStringLiteral("Contraseña:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    ePassword = new QLineEdit(this);
    ePassword->setObjectName(QStringLiteral("ePassword"));
    MostrarAsteriscos(ePassword);
    Label2->setBuddy(ePassword);
    ePassword->setAccessibleName(Label2->text());

    bLogin = new QPushButton(QStringLiteral("Aceptar"), this);
    bLogin->setObjectName(QStringLiteral("bLogin"));
    bLogin->setAccessibleName(bLogin->text());
    // As the default button, Aceptar is pressed by Enter in either edit (the "Enter presses
    // Aceptar" row relies on it).
    bLogin->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setAccessibleName(bCancel->text());
    // Cancelar never becomes the default when focused, so Enter keeps pressing Aceptar.
    bCancel->setAutoDefault(false);

    // Row 0 holds the banner over all three columns, row 1 is a 24-pixel gap, rows 2 and 3 the two
    // label/edit pairs, row 4 takes the spare height and row 5 the right-aligned buttons; column 1
    // stretches and column 2 keeps 160 empty pixels right of the edits.
    auto* rejilla = new QGridLayout(this);
    rejilla->setContentsMargins(24, 24, 24, 24);
    rejilla->setHorizontalSpacing(12);
    rejilla->setVerticalSpacing(14);
    rejilla->addWidget(Image1, 0, 0, 1, 3, Qt::AlignLeft | Qt::AlignTop);
    rejilla->setRowMinimumHeight(1, 24);
    rejilla->addWidget(Label1, 2, 0);
    rejilla->addWidget(eUsername, 2, 1);
    rejilla->addWidget(Label2, 3, 0);
    rejilla->addWidget(ePassword, 3, 1);
    rejilla->setColumnStretch(1, 1);
    rejilla->setColumnMinimumWidth(2, 160);
    rejilla->setRowStretch(4, 1);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(bLogin);
    botones->addWidget(bCancel);
    rejilla->addLayout(botones, 5, 0, 1, 3);

    // Tab goes edit, edit, Aceptar, Cancelar and wraps back to the user name.
    setTabOrder(eUsername, ePassword);
    setTabOrder(ePassword, bLogin);
    setTabOrder(bLogin, bCancel);

    connect(bLogin, &QPushButton::clicked, this, &TFLogin::bLoginClick);
    connect(bCancel, &QPushButton::clicked, this, &TFLogin::bCancelClick);

    // Centred on the available area of its screen; with no screen yet, the window system places
    // it.
    if (const QScreen* pantalla = screen()) {
        move(pantalla->availableGeometry().center() - rect().center());
    }
    eUsername->setFocus();
}

// FinEspera balances the setOverrideCursor of a request still in flight when the dialog is
// destroyed.
TFLogin::~TFLogin() { FinEspera(); }

void TFLogin::bLoginClick() {
    // Presses while an answer is awaited are ignored.
    if (esperando_) return;
    try {
        // Only the presence of login_host is checked here; its value is not used. When it throws,
        // the message is shown (sinServicioConfigurado expects "login_host" in it) and the waiting
        // state is never entered.
        Ajustes().Requerido("login_host");
    } catch (const std::exception& e) {
        Presentador().Error(this, QString::fromUtf8(e.what()));
        return;
    }
    const std::string usuario = eUsername->text().toStdString();
    const std::string clave = ePassword->text().toStdString();
    // The waiting state is set before dispatch; FinEspera is its only undo.
    esperando_ = true;
    bLogin->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // On the application's pool: the request works on its own copies, and a
    // dialog that is gone gets no answer.
    EnSegundoPlanoConError(
        this, QThreadPool::globalInstance(),
        [usuario, clave]() { return IniciarSesion(usuario, clave); },
        [this, intento = ++intento_](const ConError<ResultadoInicioSesion>& r) {
            // intento was taken at dispatch with ++intento_, so the answer of an earlier press no
            // longer matches intento_ and RecibirRespuesta drops it.
            RecibirRespuesta(intento, r.valor, r.error);
        });
}

void TFLogin::RecibirRespuesta(int intento, ResultadoInicioSesion r, const std::string& error) {
    // Drops answers that arrive after done or the destructor cleared esperando_, and answers of
    // older attempts: press (1), close, press (2); answer 1 carries 1 while intento_ is 2.
    if (!esperando_ || intento != intento_) return;
    // A request that failed before any reply is one without an answer.
    if (!error.empty()) r.motivo = error;
    // The waiting state ends before accept() or the message box, so the cursor and button are back
    // before a modal box runs; the FinEspera inside done is then a no-op.
    FinEspera();
    // Cleared for every handled answer; only a no-reply answer sets it again below.
    motivoSinRespuesta.clear();
    switch (r.estado) {
        case ResultadoInicioSesion::Correcto:
            pasaporte = r.pasaporte;
            accept();
            break;
        case ResultadoInicioSesion::Rechazado:
            Presentador().Error(this, QStringLiteral("Nombre de usuario o contraseña incorrecto."));
            break;
        // No reply: nothing is shown and the dialog stays open; only the reason is kept.
        case ResultadoInicioSesion::SinRespuesta:
            motivoSinRespuesta = r.motivo;
            break;
    }
    // Emitted after accept() too, so a listener sees the dialog already closed.
    emit intentoTerminado();
}

void TFLogin::FinEspera() {
    // Idempotent, because the override cursor is a stack and each setOverrideCursor needs exactly
    // one restoreOverrideCursor.
    if (!esperando_) return;
    esperando_ = false;
    QApplication::restoreOverrideCursor();
    bLogin->setEnabled(true);
}

void TFLogin::bCancelClick() { reject(); }

void TFLogin::done(int resultado) {
    // An answer still on its way belongs to an attempt the user left:
    // RecibirRespuesta ignores it.
    FinEspera();
    QDialog::done(resultado);
}

}  // namespace varn
