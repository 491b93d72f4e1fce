// What "Abrir trabajo…" and the measure order of the window need, without
// widgets: the plant a parameters file's name gives, which of a plant's
// measure-type items each measure of a past job is, and the list order that
// puts the ticked items in a chosen order.
//
//   int32_t central = CentralDeNombreArchivo("/salida/c10_params.txt");  // 10
//   std::vector<int> items = ItemsDelTrabajo(parametros, itemsDeLaCentral, nids);
//   std::vector<size_t> orden = OrdenConMarcados(items.size(), marcadosEnOrden);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "series/solicitud_series.h"

namespace varn {

// The plant id of a file named "c<id>_…" (as the window names its
// parameters, series and workbook files: "/datos/c10_horaria.sas" gives 10);
// -1 when the file's own name does not start so.
int32_t CentralDeNombreArchivo(const std::string& archivo);

// The measure name a measure-type item gives in a parameters file once read
// back: its text after "id: ", trimmed, blanks and control characters as '_'.
std::string NombreSerieDeItem(const std::string& item);

// For each measure of the job, in the job's order, the index in `items` of
// the measure-type item it is, or -1 when none is. A measure is found by its
// nid_Medida among `nidsDeItems` (one per item, -1 for an item without a
// measure; may be empty when unknown), else by its name (NombreSerieDeItem).
// No item is given to two measures.
std::vector<int> ItemsDelTrabajo(const TSolicitudSeries& trabajo,
                                 const std::vector<std::string>& items,
                                 const std::vector<int32_t>& nidsDeItems);

// The workbook format of a past job's copy, from the files beside its
// parameters file "<base>_params.txt": ".ods" or ".xlsx" when that copy of
// its series file ("<base>_series10min" or "<base>_horaria", by `minutos`)
// exists, the newer one when both do; "" when neither does or the name does
// not end in "_params.txt" (the parameters file does not record the format).
std::string FormatoLibroDelTrabajo(const std::string& archivoParametros, int32_t minutos);

// A new order of a list of `n` items in which the items `marcados` (indices,
// in the wanted order, each at most once) take the rows the ticked items hold
// now, in that order, and every other item keeps its row. Element r is the
// index of the item that goes to row r. Indices out of range are ignored.
//   OrdenConMarcados(4, {3, 1})  // {0, 3, 2, 1}
std::vector<size_t> OrdenConMarcados(size_t n, const std::vector<size_t>& marcados);

}  // namespace varn
