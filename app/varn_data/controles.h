// Small helpers shared by the desktop program's windows: text conversion
// between the system's byte strings (UTF-8) and Qt, and controls made with
// their objectName and the name assistive technology reads.
#pragma once

#include <QString>
#include <string>

class QCompleter;
class QLabel;
class QObject;
class QLineEdit;
class QPushButton;
class QWidget;

namespace varn {

// The system's texts are UTF-8 bytes.
QString Texto(const std::string& s);
std::string Bytes(const QString& s);

// The text without its mnemonic marker: "&Central:" gives "Central:", "&&"
// gives "&".
QString SinMnemonico(const QString& texto);

// The text as a search compares it: without accents and in lower case
// ("Eólico" gives "eolico").
QString Plegado(const QString& texto);

// The role of a list item that holds its Plegado text, for BuscadorPlegado.
inline constexpr int kRolPlegado = 0x0101;  // Qt::UserRole + 1

// A completer for an editable list that finds an item by any part of its
// text, regardless of case and accents: it compares what is typed, folded,
// with each item's kRolPlegado text and offers the items' own texts.
QCompleter* BuscadorPlegado(QObject* padre);

// A label with its objectName.
QLabel* Etiqueta(const char* nombre, const QString& texto, QWidget* padre);

// A push button with its objectName, named for assistive technology by its
// text (without the mnemonic marker); it is never pressed by Enter in
// another control.
QPushButton* Boton(const char* nombre, const QString& texto, QWidget* padre);

// Makes `etiqueta` the label of `control`: its buddy (its mnemonic moves the
// focus there) and the name assistive technology reads for it (the label's
// text without its mnemonic marker).
void Rotular(QLabel* etiqueta, QWidget* control);

// Makes `e` a password edit that shows one "*" per character, whatever the
// style's own character.
void MostrarAsteriscos(QLineEdit* e);

}  // namespace varn
