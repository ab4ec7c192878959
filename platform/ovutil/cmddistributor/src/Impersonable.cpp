/*
 * Defines the virtual destructor, through which implementations are destroyed by base pointer.
 */
#include <ovutil/cmddistributor/Impersonable.hpp>

namespace ovutil::cmddistributor {

Impersonable::~Impersonable() = default;

}  // namespace ovutil::cmddistributor
