#pragma once

// The type part of a widget's text form: the most-derived class name, with the widget's base name
// in front when the class is local to a function or sits in an anonymous namespace, whose bare
// name tells a reader little ("Label MyLabel"). A subclass nested in another class names itself by
// overriding its widget's name operation. Main thread or any: pure.

#include <string>
#include <string_view>
#include <typeinfo>

namespace zid::detail
{

std::u16string widgetTypeName(const std::type_info& type, const std::type_info& base,
                              std::u16string_view baseName);

} // namespace zid::detail
