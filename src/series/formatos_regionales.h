// The regional formats the series files are written with: the process-wide
// number and date conventions (support/convenciones.h) set to the values the
// series file and the window expect. The change is one atomic step, seen by
// every thread that is not inside a standard-convention section.
#pragma once

namespace varn {

// Sets the process-wide number and date conventions used from then on:
// decimal ".", thousands ",", date "/", list ";", short date "d/m/y", long
// date "dd mmmm yyyy", short time "hh:nn", long time "hh:nn:ss".
void FijarFormatosRegionales();

}  // namespace varn
