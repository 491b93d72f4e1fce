/*
 * Fills a worksheet grid and its side tables of texts and formats, estimates how wide a text shows
 * for column sizing, and merges each sheet's format table into one table for the whole book.
 */
#include "workbook/hoja_libro.h"

#include <algorithm>
#include <cstring>

namespace varn {

TCeldaLibro& THojaLibro::Celda(size_t fila, size_t columna) {
    // Rows and columns grow independently, so rows can differ in length. On an empty sheet,
    // Celda(2, 3) makes 3 rows, and only the third gets 4 cells.
    if (filas.size() <= fila) filas.resize(fila + 1);
    auto& f = filas[fila];
    if (f.size() <= columna) f.resize(columna + 1);
    return f[columna];
}

uint32_t THojaLibro::AgregarTexto(std::string_view texto) {
    // Texts are appended without looking for duplicates, so every call gets a new index, even for
    // a text already held.
    textos.emplace_back(texto);
    return static_cast<uint32_t>(textos.size() - 1);
}

uint32_t THojaLibro::IndiceFormato(const std::string& formato) {
    // A linear search, so each distinct format is stored once and later calls get the first index.
    for (size_t i = 0; i < formatos.size(); ++i) {
        if (formatos[i] == formato) return static_cast<uint32_t>(i);
    }
    formatos.push_back(formato);
    return static_cast<uint32_t>(formatos.size() - 1);
}

size_t THojaLibro::MaxColumnas() const {
    size_t n = 0;
    for (const auto& f : filas) n = std::max(n, f.size());
    return n;
}

double AnchoTexto(std::string_view t) {
    double ancho = 0;
    for (char ch : t) {
        const auto u = static_cast<unsigned char>(ch);
        if ((u & 0xC0) == 0x80) continue;  // continuation byte of a UTF-8 character
        if (u >= 0x80) {
            ancho += 1.1;  // accented letters and the like
        } else if (std::strchr("ijlI.,:;'!|", ch) != nullptr) {
            ancho += 0.45;
        } else if (std::strchr("ftr ()[]-/\\\"", ch) != nullptr) {
            ancho += 0.6;
        } else if (std::strchr("mwMW@%", ch) != nullptr) {
            ancho += 1.6;
        } else if (ch >= 'A' && ch <= 'Z') {
            ancho += 1.25;
        } else {
            ancho += 1.0;
        }
    }
    return ancho;
}

namespace detalle {

TFormatosLibro FormatosDeLibro(const std::vector<THojaLibro>& hojas) {
    TFormatosLibro r;
    for (const THojaLibro& h : hojas) {
        auto& mapa = r.deHoja.emplace_back();
        for (const std::string& f : h.formatos) {
            // p is taken before push_back, so a new format's index is the old size, which is where
            // it lands. Sheets with {a, b} and {b, c} give formatos {a, b, c} and deHoja {{0, 1},
            // {1, 2}}.
            const auto p = std::find(r.formatos.begin(), r.formatos.end(), f);
            mapa.push_back(static_cast<uint32_t>(p - r.formatos.begin()));
            if (p == r.formatos.end()) r.formatos.push_back(f);
        }
    }
    return r;
}

}  // namespace detalle
}  // namespace varn
