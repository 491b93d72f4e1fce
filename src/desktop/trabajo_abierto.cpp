/*
 * Reads past work back into the window's lists: the plant id in a file's name, measure names from
 * list items, a job's measures matched to items, the workbook format beside a series file, and a
 * reordering of ticked rows.
 */
#include "desktop/trabajo_abierto.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "desktop/comandos.h"
#include "support/plataforma.h"
#include "support/tokenizador.h"

namespace varn {

int32_t CentralDeNombreArchivo(const std::string& archivo) {
    const std::string nombre = TextoDeRuta(RutaDeTexto(archivo).filename());
    // At least "c", a digit and "_"; "c10" passes this length test but fails at the '_' check.
    if (nombre.size() < 3 || nombre[0] != 'c') return -1;
    int64_t id = 0;
    size_t i = 1;
    for (; i < nombre.size() && nombre[i] >= '0' && nombre[i] <= '9'; ++i) {
        id = id * 10 + (nombre[i] - '0');
        // Checked per digit in int64_t, so "c99999999999_params.txt" gives -1 instead of wrapping.
        if (id > INT32_MAX) return -1;
    }
    // i == 1 means no digit ("c_params.txt"); a non-'_' after the digits ("c10params.txt") also
    // gives -1.
    if (i == 1 || i >= nombre.size() || nombre[i] != '_') return -1;
    return static_cast<int32_t>(id);
}

std::string NombreSerieDeItem(const std::string& item) {
    std::string nombre(Recortar(textoDeItem(item)));
    for (char& c : nombre) {
        // Bytes of UTF-8 such as "°" are not below 32, so they stay; a tab becomes '_'.
        if (c == ' ' || static_cast<unsigned char>(c) < 32) c = '_';
    }
    return nombre;
}

std::vector<int> ItemsDelTrabajo(const TSolicitudSeries& trabajo,
                                 const std::vector<std::string>& items,
                                 const std::vector<int32_t>& nidsDeItems) {
    const size_t n = trabajo.medidas.size();
    std::vector<int> encontrado(n, -1);
    std::vector<bool> usado(items.size(), false);
    // By the measure's identifier first: it is what the store knows.
    if (nidsDeItems.size() == items.size()) {
        for (size_t m = 0; m < n; ++m) {
            for (size_t i = 0; i < items.size(); ++i) {
                // usado keeps an item to one measure: two measures with nid 1203 give {1, -1} when
                // the second's name matches nothing.
                if (!usado[i] && nidsDeItems[i] >= 0 &&
                    nidsDeItems[i] == trabajo.medidas[m].nidMedida) {
                    encontrado[m] = static_cast<int>(i);
                    usado[i] = true;
                    break;
                }
            }
        }
    }
    // Then by name, for what the identifiers did not settle.
    for (size_t m = 0; m < n; ++m) {
        if (encontrado[m] >= 0) continue;
        for (size_t i = 0; i < items.size(); ++i) {
            if (!usado[i] && NombreSerieDeItem(items[i]) == trabajo.medidas[m].nombre) {
                encontrado[m] = static_cast<int>(i);
                usado[i] = true;
                break;
            }
        }
    }
    return encontrado;
}

std::string FormatoLibroDelTrabajo(const std::string& archivoParametros, int32_t minutos) {
    const std::string sufijo = kSufijoParametros;
    if (archivoParametros.size() <= sufijo.size() ||
        archivoParametros.compare(archivoParametros.size() - sufijo.size(), sufijo.size(),
                                  sufijo) != 0) {
        return {};
    }
    // The series file's name without its ".sas".
    std::string base = archivoParametros.substr(0, archivoParametros.size() - sufijo.size()) +
                       (minutos == 60 ? kSufijoHoraria : kSufijoDiezminutal);
    // Both suffixes end in ".sas": dropping four characters leaves "<base>_horaria" for 60
    // minutes, else "<base>_series10min".
    base.resize(base.size() - 4);
    std::string elegido;
    std::filesystem::file_time_type masNuevo{};
    for (const char* extension : {".ods", ".xlsx"}) {
        std::error_code error;
        const std::filesystem::path libro = RutaDeTexto(base + extension);
        if (!std::filesystem::is_regular_file(libro, error)) continue;
        const auto cuando = std::filesystem::last_write_time(libro, error);
        if (error) continue;
        // Only a strictly newer copy replaces the first found, so with equal times ".ods" is kept.
        if (elegido.empty() || cuando > masNuevo) {
            elegido = extension;
            masNuevo = cuando;
        }
    }
    return elegido;
}

std::vector<size_t> OrdenConMarcados(size_t n, const std::vector<size_t>& marcados) {
    std::vector<bool> esMarcado(n, false);
    std::vector<size_t> enOrden;
    for (const size_t i : marcados) {
        if (i < n && !esMarcado[i]) {
            esMarcado[i] = true;
            enOrden.push_back(i);
        }
    }
    // The rows the ticked items hold, filled in the wanted order.
    std::vector<size_t> orden(n);
    size_t siguiente = 0;
    // n=4, marcados {3,1}: rows 1 and 3 take 3 then 1, rows 0 and 2 keep theirs, giving {0,3,2,1}.
    for (size_t r = 0; r < n; ++r) orden[r] = esMarcado[r] ? enOrden[siguiente++] : r;
    return orden;
}

}  // namespace varn
