/*
 * Rethrows a captured exception so that the handlers can sort it by type; bad_alloc must come
 * before std::exception, its base, to get its own phrase.
 */
#include "batch/run/Exceptions.h"

#include <exception>
#include <new>

namespace marvane {

std::string DescribeException(const std::exception_ptr& exception) {
    try {
        // The pointer must hold an exception: rethrowing a null one is undefined.
        std::rethrow_exception(exception);
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unexpected error";
    }
}

}  // namespace marvane
