/*
 * Captures a caught exception as two strings, so the report outlives the exception object.
 */
#include "Diagnostics/ReportedException.h"

#include <boost/core/demangle.hpp>

#include <typeinfo>

namespace quorvel {

ReportedException ReportedException::from(const std::exception& exception) {
  // typeid sees the derived type only through a reference; a sliced copy would report the base.
  return ReportedException{QString::fromStdString(boost::core::demangle(typeid(exception).name())),
                           QString::fromUtf8(exception.what())};
}

QString ReportedException::text() const {
  return name + QStringLiteral(": ") + reason;
}

}  // namespace quorvel
