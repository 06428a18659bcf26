/*
 * Looks up registered types, creates their instances and reads or writes their fields through the
 * callbacks and flags held in Class and FieldInfo. ClassReflection hands out Constructor and Field
 * objects that only point into the registry and start closed. The access check comes when such an
 * object is used, not when it is looked up, so a caller can open it in between with setAccessible.
 * Refusals made here are thrown as ReflectionException with a cause, except that reading or
 * writing an instance field of none throws a bare ArgumentError.
 */
#include "utils/reflect/ClassReflection.hpp"

#include "utils/Text.hpp"
#include "utils/reflect/ReflectionException.hpp"

namespace zid
{

namespace
{

// Wraps a message as the cause of a ReflectionException without throwing it first.
std::exception_ptr failure(const std::u16string& what)
{
    return std::make_exception_ptr(ArgumentError(what));
}

// Tells only whether the kind of type allows instances. Whether a constructor was registered is a
// separate question, so callers also test `create` before calling it.
bool instantiable(const Class& type) noexcept
{
    return type.isRegistered() && !type.isAbstract() && !type.isInterface() && !type.isPrimitive() &&
           !type.isArray();
}

} // namespace

const Class* ClassReflection::forName(std::u16string_view name)
{
    const Class* found = Class::find(name);
    if (found == nullptr)
    {
        const std::u16string text(name);
        throw ReflectionException(u"Class not found: " + text,
                                  std::make_exception_ptr(NoSuchElementError(text)));
    }
    return found;
}

bool ClassReflection::isInstance(const Class* type, const Boxed& object) noexcept
{
    const Class* actual = object.getClass();
    return actual != nullptr && actual->derivesFrom(type);
}

bool ClassReflection::isAssignableFrom(const Class* c1, const Class* c2) noexcept
{
    return c2 != nullptr && c2->derivesFrom(c1);
}

Boxed ClassReflection::newInstance(const Class* type)
{
    // `create` runs outside any try block here, so an exception from the constructor reaches the
    // caller as it is. Constructor::newInstance wraps the same exception instead.
    if (!instantiable(*type) || type->create == nullptr || !type->createPublic)
    {
        throw ReflectionException(
            u"Could not instantiate instance of class: " + type->getName(),
            failure(type->description() + u" has no public constructor without parameters"));
    }
    return Boxed::ofReference(type, type->create());
}

Constructor ClassReflection::getConstructor(const Class* type, std::span<const Class* const> parameterTypes)
{
    // Only a constructor without parameters can be found, so one parameter type is enough to fail.
    // An abstract type is not refused at this point; Constructor::newInstance does that.
    if (!parameterTypes.empty() || type->create == nullptr || !type->createPublic)
    {
        throw ReflectionException(u"Constructor not found for class: " + type->getName(),
                                  std::make_exception_ptr(NoSuchElementError(type->getName())));
    }
    return Constructor(*type);
}

Constructor ClassReflection::getDeclaredConstructor(const Class* type,
                                                    std::span<const Class* const> parameterTypes)
{
    if (!parameterTypes.empty() || type->create == nullptr)
    {
        throw ReflectionException(u"Constructor not found for class: " + type->getName(),
                                  std::make_exception_ptr(NoSuchElementError(type->getName())));
    }
    return Constructor(*type);
}

std::vector<Field> ClassReflection::getDeclaredFields(const Class* type)
{
    std::vector<Field> result;
    result.reserve(type->declaredFields().size());
    // Each Field keeps a pointer to its FieldInfo, so the loop must bind by reference: a copy
    // would die at the end of its pass and leave the Field dangling.
    for (const FieldInfo& info : type->declaredFields())
    {
        result.emplace_back(info);
    }
    return result;
}

Boxed Constructor::newInstance(std::span<const Boxed> args) const
{
    const std::u16string& name = declaring->getName();
    if (!declaring->createPublic && !accessible_)
    {
        throw ReflectionException(u"Could not instantiate instance of class: " + name,
                                  failure(u"the constructor of " + name + u" is not public"));
    }
    if (!instantiable(*declaring) || declaring->create == nullptr)
    {
        throw ReflectionException(u"Could not instantiate instance of class: " + name,
                                  failure(declaring->description() + u" cannot be instantiated"));
    }
    if (!args.empty())
    {
        throw ReflectionException(u"Illegal argument(s) supplied to constructor for class: " + name,
                                  failure(u"wrong number of arguments"));
    }
    // The checks above stay outside this block, so their errors are not wrapped a second time.
    // Anything the constructor throws, whatever its type, becomes the cause.
    try
    {
        return Boxed::ofReference(declaring, declaring->create());
    }
    catch (...)
    {
        throw ReflectionException(u"Exception occurred in constructor for class: " + name,
                                  std::current_exception());
    }
}

const Class* Field::getElementType(int32_t index) const noexcept
{
    // A container type carries its type arguments itself, unless the field's registration names
    // them.
    const std::vector<const Class*>* arguments = &field->typeArguments;
    // For a field of type Array<std::u16string> registered without arguments of its own, index 0
    // gives the text type and index 1 gives nullptr. A Boxed element is also recorded as nullptr,
    // so that result does not prove that the argument is absent.
    if (arguments->empty() && field->type != nullptr && field->type->container() != nullptr)
    {
        arguments = &field->type->container()->typeArguments;
    }
    if (index < 0 || static_cast<size_t>(index) >= arguments->size())
    {
        return nullptr;
    }
    return (*arguments)[static_cast<size_t>(index)];
}

void Field::checkAccess() const
{
    if (!field->flags.isPublic && !accessible)
    {
        throw ReflectionException(u"Illegal access to field: " + field->name,
                                  failure(u"field " + field->name + u" is not public"));
    }
}

Boxed Field::get(const Boxed& object) const
{
    checkAccess();
    if (field->isStatic)
    {
        return field->get(nullptr, nullptr);
    }
    if (object.isNone())
    {
        throw ArgumentError(u"Cannot read field " + field->name + u" of none");
    }
    // The field's callback works on the declaring type, so an object of a derived type is first
    // converted to that part of itself.
    void* self = object.castTo(field->declaringClass);
    if (self == nullptr)
    {
        throw ReflectionException(u"Object is not an instance of " + field->declaringClass->description(),
                                  failure(u"field " + field->name));
    }
    return field->get(self, object.pointer());
}

void Field::set(const Boxed& object, const Boxed& value) const
{
    checkAccess();
    void* self = nullptr;
    if (!field->isStatic)
    {
        if (object.isNone())
        {
            throw ArgumentError(u"Cannot write field " + field->name + u" of none");
        }
        self = object.castTo(field->declaringClass);
    }
    // The order matters: an instance field's callback is not reached with a null `self`, while a
    // class-wide field passes null on purpose. A `false` from the callback means the value did not
    // fit.
    if ((self == nullptr && !field->isStatic) || !field->set(self, value))
    {
        const Class* actual = value.getClass();
        throw ReflectionException(
            u"Argument not valid for field: " + field->name,
            failure(actual == nullptr ? std::u16string(u"null") : actual->description()));
    }
}

} // namespace zid
