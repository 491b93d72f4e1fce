/*
 * Converts text between UTF-8 std::string and QString, removes the mnemonic marker from control
 * texts, folds text for searches that ignore case and accents, and builds controls whose
 * accessible names come from their visible text. BuscadorPlegado only works when both sides are
 * folded: the completer folds what is typed in splitPath, and the model must hold each item's
 * folded text under kRolPlegado.
 */
#include "controles.h"

#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace varn {

QString Texto(const std::string& s) {
    // The explicit length keeps any embedded NUL bytes and avoids scanning for a terminator.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string Bytes(const QString& s) { return s.toStdString(); }

QString SinMnemonico(const QString& texto) {
    QString r;
    r.reserve(texto.size());
    // A lone '&' at the very end is kept, because the skip needs a character after it.
    for (qsizetype i = 0; i < texto.size(); ++i) {
        if (texto[i] == '&' && i + 1 < texto.size()) ++i;  // "&x" gives "x", "&&" gives "&"
        r += texto[i];
    }
    return r;
}

QString Plegado(const QString& texto) {
    // Form D splits an accented letter into its base letter and combining marks, so dropping the
    // marks leaves the base: "ó" becomes "o" plus a mark, and then just "o".
    const QString descompuesto = texto.normalized(QString::NormalizationForm_D);
    QString r;
    r.reserve(descompuesto.size());
    for (const QChar c : descompuesto) {
        if (!c.isMark()) r += c.toLower();
    }
    return r;
}

namespace {

class TBuscadorPlegado : public QCompleter {
  public:
    using QCompleter::QCompleter;
    // The whole folded text is returned as one element, so the completer matches it as a single
    // string and does not treat it as a path of parts.
    QStringList splitPath(const QString& ruta) const override { return {Plegado(ruta)}; }
    QString pathFromIndex(const QModelIndex& i) const override {
        // The edit receives the item's display text, not its folded form.
        return i.data(Qt::DisplayRole).toString();
    }
};

}  // namespace

QCompleter* BuscadorPlegado(QObject* padre) {
    auto* c = new TBuscadorPlegado(padre);
    c->setCompletionRole(kRolPlegado);
    c->setFilterMode(Qt::MatchContains);
    c->setCaseSensitivity(Qt::CaseSensitive);  // both sides are folded already
    c->setCompletionMode(QCompleter::PopupCompletion);
    return c;
}

QLabel* Etiqueta(const char* nombre, const QString& texto, QWidget* padre) {
    auto* l = new QLabel(texto, padre);
    l->setObjectName(QString::fromLatin1(nombre));
    return l;
}

QPushButton* Boton(const char* nombre, const QString& texto, QWidget* padre) {
    auto* b = new QPushButton(texto, padre);
    b->setObjectName(QString::fromLatin1(nombre));
    b->setAccessibleName(SinMnemonico(texto));
    b->setAutoDefault(false);  // Enter in an edit presses nothing by surprise
    return b;
}

void Rotular(QLabel* etiqueta, QWidget* control) {
    etiqueta->setBuddy(control);
    // The name is copied from the label's text at this moment; a later setText on the label does
    // not change it.
    control->setAccessibleName(SinMnemonico(etiqueta->text()));
}

void MostrarAsteriscos(QLineEdit* e) {
    e->setEchoMode(QLineEdit::Password);
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

}  // namespace varn
