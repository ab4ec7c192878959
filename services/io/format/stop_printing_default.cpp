// The stop-printing request belongs to the paging state. Until that is part
// of the library nobody can stop the output, so the query answers "no"; the
// paging state's own definition replaces this one at link time.

#include "services/io/format/number_text.hpp"

__attribute__((weak)) int ioStopPrinting() {
    return 0;
}
