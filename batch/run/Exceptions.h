// The words for an exception that ends a run or a step of one.
#pragma once

#include <exception>
#include <string>

namespace marvane {

/// The words for an exception caught anywhere: its what(), or a plain phrase.
std::string DescribeException(const std::exception_ptr& exception);

}  // namespace marvane
