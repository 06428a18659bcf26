/*
 * Turns a widget's run-time type into the name used in its text form.
 */
#include "scene/ui/TypeName.hpp"

#include "scene/Actor.hpp"
#include "utils/ReflectionPool.hpp"

#include <string>

namespace zid::detail
{

std::u16string widgetTypeName(const std::type_info& type, const std::type_info& base,
                              std::u16string_view baseName)
{
    // The widget class itself gets the bare base name and skips the name search below.
    if (type == base)
    {
        return std::u16string(baseName);
    }
    const std::string full = typeFullName(type);
    // A local class reads "f()::Name", an anonymous namespace "(anonymous namespace)::Name".
    const bool hidden =
        full.find("(anonymous namespace)") != std::string::npos || full.find(")::") != std::string::npos;
    std::u16string result;
    if (hidden)
    {
        // With base name "Label", "f()::MyLabel" becomes "Label MyLabel".
        result.append(baseName);
        result.push_back(u' ');
    }
    result.append(simpleClassName(type));
    return result;
}

} // namespace zid::detail
