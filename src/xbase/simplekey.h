#pragma once
// A small key compiler for the index expressions the tables use before the
// expression language is plugged in: fields joined by '+', DTOS(), UPPER(),
// a single numeric, date or logical field.

#include "workspace.h"

#include <string>

namespace xbase {

/// An evaluator for expr over area's fields; empty when expr is beyond it.
KeyFunction simpleKeyFunction(const std::string& expr, const WorkArea& area);

} // namespace xbase
