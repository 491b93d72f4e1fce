// The value holder of the generic dataset: one cell's text, exactly as the
// query service sent it (after percent-decoding), converted only when a caller
// asks for a conversion.
//
// A TField is handed out by TDataSetGenerico::Fields[i]; the row that made it
// owns it and keeps it at a stable address until the dataset is destroyed.
// Not thread-safe; used by the thread that ran the query.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace varn {

class TField {
  public:
    explicit TField(std::string valor_) : valor(std::move(valor_)) {}

    // The text unchanged.
    const std::string& AsString() const { return valor; }

    // porDefecto when the text is empty; otherwise its decimal integer.
    // Throws ErrorConversion when the text is not a 32-bit decimal integer.
    int32_t AsInteger(int32_t porDefecto) const;

    // porDefecto when the text is empty; otherwise IsoAFechaHora(text), with
    // that routine's failures (ErrorConversion, also for a date that does not
    // exist).
    double AsDateTime(double porDefecto) const;

    std::string valor;
};

}  // namespace varn
