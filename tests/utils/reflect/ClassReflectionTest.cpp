/*
 * Checks the reflection layer against a small family of types declared here. Two functions run
 * during static initialization and register those types under "zid.test." names; the tests then
 * find them by name, create objects, and read or write their fields, array elements and container
 * entries through Boxed values. Lookups give Class pointers that are compared by address, since a
 * type has one Class object. Failures are mostly compared by their exact message text, so a
 * reworded message has to be changed here as well.
 */
#include "utils/reflect/ClassReflection.hpp"

#include "utils/Text.hpp"
#include "utils/reflect/ArrayReflection.hpp"
#include "utils/reflect/ContainerReflection.hpp"
#include "utils/reflect/ReflectionException.hpp"

#include <map>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// Root of the polymorphic family, registered as an interface. The virtual destructor gives derived
// objects run-time type information, without which a Square held through a Shape pointer could not
// be told from a Shape.
struct Drawable
{
    virtual ~Drawable() = default;
};

struct Shape : Drawable
{
    // The initial values matter: tests read "shape" back from new objects to see that construction
    // really ran.
    int32_t sides = 0;
    std::u16string label = u"shape";
};

struct Square : Shape
{
    float size = 1.0f;
};

// Declares no fields of its own.
struct Plain : Square
{
};

// Cannot be constructed because of the pure virtual method, so it is registered as abstract and
// without a constructor.
struct Abstract
{
    virtual ~Abstract() = default;
    virtual void draw() = 0;
};

class Hidden
{
public:
    // Uses new directly because std::make_shared could not reach the private constructor.
    // Registration passes this function as the way to construct the type.
    static std::shared_ptr<Hidden> make() { return std::shared_ptr<Hidden>(new Hidden()); }
    int32_t secret = 7;

private:
    Hidden() = default;
};

// Throws an ordinary error from construction, to tell apart the ways of creating an object that
// wrap it from those that let it through.
struct Failing
{
    Failing() { throw StateError("constructor refused"); }
};

// Red is 0 and Green is 1; tests rely on these numbers when they build enumeration values from
// integers.
enum class Colour
{
    Red,
    Green
};

struct Outer
{
    struct Inner
    {
        int32_t depth = 1;
    };
    struct Bound
    {
    };
};

// Has a field with the same name and type as Shape's but no common base, so code that matched
// objects by field name would be caught.
struct Unrelated
{
    int32_t sides = 3;
};

// Target of a class-wide field. It keeps what a test writes for the rest of the process.
int32_t instanceCount = 0;

// One field for each way a value can be held: optional, shared pointer, enumeration, untyped
// Boxed, record by value, plain number and map. The way it is held decides whether a field accepts
// none.
struct Holder
{
    std::optional<int32_t> boxed;
    std::optional<std::u16string> note;
    std::shared_ptr<Shape> shape;
    Colour colour = Colour::Red;
    Boxed anything;
    Square square;
    double ratio = 0.5;
    std::map<std::u16string, int32_t> plainMap; // registered with a wildcard value type
    std::map<std::u16string, std::vector<Colour>> coloursByName;
};

// Registers bases before the types that derive from them, and the map and list types before
// Holder, whose fields use them. Returns true only so that a namespace-scope constant can trigger
// the call.
bool registerTypes()
{
    ClassBuilder<Drawable>(u"zid.test.Drawable").interface_();
    ClassBuilder<Shape>(u"zid.test.Shape")
        .implements<Drawable>()
        .constructor()
        .field(u"sides", &Shape::sides)
        .field(u"label", &Shape::label);
    ClassBuilder<Square>(u"zid.test.Square").base<Shape>().constructor().field(u"size", &Square::size);
    ClassBuilder<Plain>(u"zid.test.Plain").base<Square>().constructor();
    ClassBuilder<Abstract>(u"zid.test.Abstract").abstract_();
    // The false marks the constructor as not public, and the field is marked the same way, so both
    // need setAccessible(true) before use.
    ClassBuilder<Hidden>(u"zid.test.Hidden")
        .constructor(&Hidden::make, false)
        .field(u"secret", &Hidden::secret, {.isPublic = false});
    ClassBuilder<Failing>(u"zid.test.Failing").constructor();
    // The order of the constant calls is the order getEnumConstants reports.
    ClassBuilder<Colour>(u"zid.test.Colour").constant(u"Red", Colour::Red).constant(u"Green", Colour::Green);
    ClassBuilder<Outer>(u"zid.test.Outer").constructor();
    ClassBuilder<Outer::Inner>(u"zid.test.Outer$Inner")
        .member(true)
        .constructor()
        .field(u"depth", &Outer::Inner::depth);
    // member(false) makes this a member type that is not static, unlike Inner. It has no
    // registered constructor, which the failing creation and lookup tests depend on.
    ClassBuilder<Outer::Bound>(u"zid.test.Outer$Bound").member(false);
    ClassBuilder<Unrelated>(u"zid.test.Unrelated").constructor().field(u"sides", &Unrelated::sides);
    ClassBuilder<std::map<std::u16string, int32_t>>(u"zid.test.TextIntMap").constructor();
    ClassBuilder<std::map<std::u16string, std::vector<Colour>>>(u"zid.test.ColourListMap").constructor();
    ClassBuilder<std::vector<Colour>>(u"zid.test.ColourList").constructor();
    const Class* text = &Class::of<std::u16string>();
    // The order of the field calls is the order getDeclaredFields returns, and a test indexes into
    // it: note is 1, shape 2, colour 3, instanceCount 9. A new field in the middle shifts those
    // indexes.
    ClassBuilder<Holder>(u"zid.test.Holder")
        .constructor()
        .field(u"boxed", &Holder::boxed)
        .field(u"note", &Holder::note, {.transient = true})
        .field(u"shape", &Holder::shape, {.synthetic = true})
        .field(u"colour", &Holder::colour, {.deprecated = true})
        .field(u"anything", &Holder::anything)
        .field(u"square", &Holder::square)
        .field(u"ratio", &Holder::ratio)
        .field(u"plainMap", &Holder::plainMap, {}, {text, nullptr})
        .field(u"coloursByName", &Holder::coloursByName, {}, {text, &Class::of<std::vector<Colour>>()})
        .staticField(u"instanceCount", &instanceCount);
    return true;
}

// Initialized before the constants further down in this source, so the types exist when the
// container registration runs.
const bool registered = registerTypes();

// Never gives null for an unknown name: the lookup throws a ReflectionException, so a misspelt
// name fails the test at once.
const Class* type(const char16_t* name)
{
    return ClassReflection::forName(name);
}

// Finds a field among those the type itself declares; an inherited one must be asked of the type
// that declares it, so "label" is found on Shape but not on Plain. The result is a copy, and
// opening it with setAccessible leaves later lookups closed.
Field fieldOf(const Class* owner, const char16_t* name)
{
    for (const Field& f : ClassReflection::getDeclaredFields(owner))
    {
        if (f.getName() == name)
        {
            return f;
        }
    }
    throw NoSuchElementError(name);
}

// Runs the action and returns the message of the ReflectionException it throws, also checking that
// the exception carries a cause. Other exception types pass through to the test. If nothing is
// thrown, the returned text matches none of the expected messages, so the caller's comparison
// fails.
template <typename F> std::string reflectionMessage(F&& action)
{
    try
    {
        action();
    }
    catch (const ReflectionException& e)
    {
        EXPECT_NE(e.cause(), nullptr) << e.what();
        return e.what();
    }
    return "(no ReflectionException)";
}

// --- lookup by name ---------------------------------------------------------------------------

struct NameCase
{
    // Becomes the last part of the test's name, so within one table it must be unique and made of
    // letters, digits or underscores. The other case tables here follow the same rule.
    const char* name;
    const char16_t* fullName;
    bool found;
};

class ForName : public ::testing::TestWithParam<NameCase>
{
};

// A miss must be an exception whose message repeats the name as it was asked for, not a null
// result.
TEST_P(ForName, resolvesExactFullNamesOnly)
{
    const NameCase& c = GetParam();
    ASSERT_TRUE(registered);
    if (c.found)
    {
        const Class* t = ClassReflection::forName(c.fullName);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getName(), c.fullName);
    }
    else
    {
        EXPECT_EQ(reflectionMessage([&] { ClassReflection::forName(c.fullName); }),
                  "Class not found: " + toUtf8(c.fullName));
    }
}

// Letter case counts, a nested type is separated by "$" and not by a dot, and the simple name
// alone is not enough. An empty name fails like any other unknown one, with nothing after the
// colon.
INSTANTIATE_TEST_SUITE_P(Names, ForName,
                         ::testing::Values(NameCase{"registered", u"zid.test.Square", true},
                                           NameCase{"otherLetterCase", u"zid.test.square", false},
                                           NameCase{"nestedWithDollar", u"zid.test.Outer$Inner", true},
                                           NameCase{"nestedWithDot", u"zid.test.Outer.Inner", false},
                                           NameCase{"simpleNameOnly", u"Square", false},
                                           NameCase{"text", u"zid.lang.String", true},
                                           NameCase{"objectForm", u"zid.lang.Integer", true},
                                           NameCase{"empty", u"", false}),
                         [](const ::testing::TestParamInfo<NameCase>& param)
                         { return std::string(param.param.name); });

// --- type answers -----------------------------------------------------------------------------

TEST(ClassReflection, answersNamesDescriptionsAndBases)
{
    const Class* square = type(u"zid.test.Square");
    const Class* inner = type(u"zid.test.Outer$Inner");
    EXPECT_EQ(ClassReflection::getSimpleName(square), u"Square");
    // The simple name starts after the last separator, whether that is a dot or a "$".
    EXPECT_EQ(ClassReflection::getSimpleName(inner), u"Inner");
    EXPECT_EQ(square->description(), u"class zid.test.Square");
    EXPECT_EQ(type(u"zid.test.Drawable")->description(), u"interface zid.test.Drawable");
    EXPECT_EQ(Class::of<int32_t>().description(), u"int");
    EXPECT_EQ(square->getSuperclass(), type(u"zid.test.Shape"));
    // A type registered without a base has the object class above it; the interface it implements
    // is not its superclass.
    EXPECT_EQ(type(u"zid.test.Shape")->getSuperclass(), &Class::objectClass());
    EXPECT_EQ(Class::objectClass().getSuperclass(), nullptr);
    // Interfaces and plain kinds have nothing above them, and neither has the object class itself.
    EXPECT_EQ(type(u"zid.test.Drawable")->getSuperclass(), nullptr);
    EXPECT_EQ(Class::of<double>().getSuperclass(), nullptr);
    EXPECT_TRUE(Class::of<float>().isPrimitive());
    // The object form of float is a class of its own: not primitive, but it still tells which kind
    // it boxes.
    EXPECT_FALSE(Class::objectForm(PrimitiveKind::Float).isPrimitive());
    EXPECT_EQ(Class::objectForm(PrimitiveKind::Float).boxedKind(), PrimitiveKind::Float);
}

TEST(ClassReflection, answersMemberAndClassWideMarks)
{
    EXPECT_FALSE(ClassReflection::isMemberClass(type(u"zid.test.Square")));
    EXPECT_FALSE(ClassReflection::isStaticClass(type(u"zid.test.Square")));
    EXPECT_TRUE(ClassReflection::isMemberClass(type(u"zid.test.Outer$Inner")));
    // The argument of member() is what is read back here. A type registered without that call is
    // neither a member nor static.
    EXPECT_TRUE(ClassReflection::isStaticClass(type(u"zid.test.Outer$Inner")));
    EXPECT_TRUE(ClassReflection::isMemberClass(type(u"zid.test.Outer$Bound")));
    EXPECT_FALSE(ClassReflection::isStaticClass(type(u"zid.test.Outer$Bound")));
}

TEST(ClassReflection, listsEnumerationConstantsInDeclarationOrder)
{
    const auto& constants = type(u"zid.test.Colour")->getEnumConstants();
    ASSERT_EQ(constants.size(), 2u);
    EXPECT_EQ(constants[0].name, u"Red");
    EXPECT_EQ(constants[1].name, u"Green");
    EXPECT_EQ(constants[1].value, static_cast<int64_t>(Colour::Green));
    EXPECT_TRUE(type(u"zid.test.Colour")->isEnum());
    // A type that is no enumeration gives an empty list, so callers can loop over the result
    // without asking isEnum first.
    EXPECT_TRUE(type(u"zid.test.Square")->getEnumConstants().empty());
}

struct AssignCase
{
    const char* name;
    const char16_t* base;
    const char16_t* derived;
    bool assignable;
};

class Assignable : public ::testing::TestWithParam<AssignCase>
{
};

// The base comes first and the derived type second; swapped arguments turn "directBase" into
// "derivedFromBase".
TEST_P(Assignable, followsBasesAndInterfaces)
{
    const AssignCase& c = GetParam();
    EXPECT_EQ(ClassReflection::isAssignableFrom(type(c.base), type(c.derived)), c.assignable);
}

// The relation follows registered bases and interfaces over several steps, as from Plain through
// Square and Shape to Drawable. Plain kinds stay outside it: int fits only int, and neither its
// object form nor the root accepts it.
INSTANTIATE_TEST_SUITE_P(
    Types, Assignable,
    ::testing::Values(AssignCase{"itself", u"zid.test.Square", u"zid.test.Square", true},
                      AssignCase{"directBase", u"zid.test.Shape", u"zid.test.Square", true},
                      AssignCase{"baseOfBase", u"zid.test.Shape", u"zid.test.Plain", true},
                      AssignCase{"derivedFromBase", u"zid.test.Square", u"zid.test.Shape", false},
                      AssignCase{"interfaceOfBase", u"zid.test.Drawable", u"zid.test.Plain", true},
                      AssignCase{"rootFromRecord", u"zid.lang.Object", u"zid.test.Unrelated", true},
                      AssignCase{"rootFromPlainKind", u"zid.lang.Object", u"int", false},
                      AssignCase{"plainKindItself", u"int", u"int", true},
                      AssignCase{"objectFormFromPlainKind", u"zid.lang.Integer", u"int", false},
                      AssignCase{"charSequenceFromText", u"zid.lang.CharSequence", u"zid.lang.String", true},
                      AssignCase{"unrelated", u"zid.test.Shape", u"zid.test.Unrelated", false}),
    [](const ::testing::TestParamInfo<AssignCase>& param) { return std::string(param.param.name); });

TEST(ClassReflection, isInstanceUsesTheActualType)
{
    // The pointer is deliberately cast to shared_ptr<Shape>, so the static type says Shape and
    // only the object itself can reveal Square.
    const Boxed square = Boxed::of(std::shared_ptr<Shape>(std::make_shared<Square>()));
    EXPECT_EQ(square.getClass(), type(u"zid.test.Square"));
    EXPECT_TRUE(ClassReflection::isInstance(type(u"zid.test.Shape"), square));
    EXPECT_TRUE(ClassReflection::isInstance(type(u"zid.test.Drawable"), square));
    EXPECT_FALSE(ClassReflection::isInstance(type(u"zid.test.Plain"), square));
    // An empty Boxed is an instance of nothing, even of a type whose fields may hold none.
    EXPECT_FALSE(ClassReflection::isInstance(type(u"zid.test.Shape"), Boxed()));
    EXPECT_TRUE(ClassReflection::isInstance(type(u"zid.lang.Integer"), Boxed::ofInt(4)));
}

// --- creation ---------------------------------------------------------------------------------

TEST(ClassReflection, newInstanceRunsThePublicConstructor)
{
    const Boxed made = ClassReflection::newInstance(type(u"zid.test.Square"));
    ASSERT_EQ(made.getClass(), type(u"zid.test.Square"));
    ASSERT_NE(made.as<Square>(), nullptr);
    EXPECT_EQ(made.as<Square>()->label, u"shape");
    // Asking for a base type must give the address a C++ upcast gives, so that members reached
    // through it lie in the right place.
    EXPECT_EQ(made.as<Shape>(), static_cast<Shape*>(made.as<Square>()));
}

struct NotCreatedCase
{
    const char* name;
    const char16_t* type;
};

class NotCreated : public ::testing::TestWithParam<NotCreatedCase>
{
};

// The reasons differ from case to case but the message does not; a caller who needs the reason has
// to look at the cause.
TEST_P(NotCreated, byThePublicConstructor)
{
    const Class* t = type(GetParam().type);
    EXPECT_EQ(reflectionMessage([&] { ClassReflection::newInstance(t); }),
              "Could not instantiate instance of class: " + toUtf8(t->getName()));
}

INSTANTIATE_TEST_SUITE_P(Types, NotCreated,
                         ::testing::Values(NotCreatedCase{"notPublic", u"zid.test.Hidden"},
                                           NotCreatedCase{"abstract", u"zid.test.Abstract"},
                                           NotCreatedCase{"interface", u"zid.test.Drawable"},
                                           NotCreatedCase{"noConstructor", u"zid.test.Outer$Bound"},
                                           NotCreatedCase{"plainKind", u"int"}),
                         [](const ::testing::TestParamInfo<NotCreatedCase>& param)
                         { return std::string(param.param.name); });

TEST(Constructor, nonPublicConstructorRunsOnceOpened)
{
    const Class* hidden = type(u"zid.test.Hidden");
    // getConstructor sees public constructors only, so a non-public one is reported as not found.
    // getDeclaredConstructor finds it, and the refusal then comes at newInstance.
    EXPECT_EQ(reflectionMessage([&] { ClassReflection::getConstructor(hidden); }),
              "Constructor not found for class: zid.test.Hidden");
    Constructor closed = ClassReflection::getDeclaredConstructor(hidden);
    EXPECT_EQ(closed.getDeclaringClass(), hidden);
    EXPECT_EQ(reflectionMessage([&] { closed.newInstance(); }),
              "Could not instantiate instance of class: zid.test.Hidden");

    Constructor opened = ClassReflection::getDeclaredConstructor(hidden);
    opened.setAccessible(true);
    const Boxed made = opened.newInstance();
    ASSERT_NE(made.as<Hidden>(), nullptr);
    EXPECT_EQ(made.as<Hidden>()->secret, 7);
    // The flag belongs to the object it was set on.
    EXPECT_FALSE(ClassReflection::getDeclaredConstructor(hidden).isAccessible());
}

TEST(Constructor, lookupsFailForParametersAndMissingConstructors)
{
    const Class* intType = &Class::of<int32_t>();
    // Registered constructors here take no parameters, so a non-empty parameter list can match
    // none of them, public or declared.
    const Class* params[] = {intType};
    EXPECT_EQ(reflectionMessage([&] { ClassReflection::getConstructor(type(u"zid.test.Square"), params); }),
              "Constructor not found for class: zid.test.Square");
    EXPECT_EQ(
        reflectionMessage([&] { ClassReflection::getDeclaredConstructor(type(u"zid.test.Square"), params); }),
        "Constructor not found for class: zid.test.Square");
    EXPECT_EQ(
        reflectionMessage([&] { ClassReflection::getDeclaredConstructor(type(u"zid.test.Outer$Bound")); }),
        "Constructor not found for class: zid.test.Outer$Bound");
    // Here the lookup succeeds and the call fails, which is why the message speaks of arguments
    // and not of a missing constructor.
    const Boxed args[] = {Boxed::ofInt(1)};
    EXPECT_EQ(reflectionMessage(
                  [&] { ClassReflection::getConstructor(type(u"zid.test.Square")).newInstance(args); }),
              "Illegal argument(s) supplied to constructor for class: zid.test.Square");
}

// The two ways of creating an object differ: ClassReflection::newInstance lets the constructor's
// own error out, while Constructor::newInstance wraps it. Callers that catch only
// ReflectionException depend on this difference.
TEST(Constructor, failingConstructorIsWrappedOnlyThroughConstructor)
{
    const Class* failing = type(u"zid.test.Failing");
    try
    {
        ClassReflection::newInstance(failing);
        // FAIL records the failure and returns from the test; it is not caught by the handlers
        // below.
        FAIL() << "no error";
    }
    catch (const ReflectionException& e)
    {
        FAIL() << "wrapped: " << e.what();
    }
    catch (const StateError& e)
    {
        EXPECT_STREQ(e.what(), "constructor refused");
    }

    try
    {
        ClassReflection::getConstructor(failing).newInstance();
        FAIL() << "no error";
    }
    catch (const ReflectionException& e)
    {
        EXPECT_STREQ(e.what(), "Exception occurred in constructor for class: zid.test.Failing");
        // Rethrowing the stored cause shows that the original error type survives the wrapping.
        EXPECT_THROW(std::rethrow_exception(e.cause()), StateError);
    }
}

// --- fields -----------------------------------------------------------------------------------

TEST(Field, declaredFieldsComeInDeclarationOrderWithTheirFlags)
{
    const std::vector<Field> fields = ClassReflection::getDeclaredFields(type(u"zid.test.Holder"));
    std::vector<std::u16string> names;
    for (const Field& f : fields)
    {
        names.push_back(f.getName());
        EXPECT_FALSE(f.isAccessible());
        EXPECT_EQ(f.getDeclaringClass(), type(u"zid.test.Holder"));
    }
    EXPECT_EQ(names,
              (std::vector<std::u16string>{u"boxed", u"note", u"shape", u"colour", u"anything", u"square",
                                           u"ratio", u"plainMap", u"coloursByName", u"instanceCount"}));
    // The indexes follow the name list checked just above.
    EXPECT_TRUE(fields[1].isTransient());
    EXPECT_TRUE(fields[2].isSynthetic());
    EXPECT_TRUE(fields[3].isDeprecated());
    EXPECT_TRUE(fields[9].isStatic());
    EXPECT_FALSE(fields[0].isTransient() || fields[0].isSynthetic() || fields[0].isDeprecated() ||
                 fields[0].isStatic());
    // A field's type is the declared one in reflection terms: optional<int32_t> is the object form
    // Integer, shared_ptr<Shape> is Shape, and Boxed is the object class.
    EXPECT_EQ(fields[0].getType(), type(u"zid.lang.Integer"));
    EXPECT_EQ(fields[1].getType(), type(u"zid.lang.String"));
    EXPECT_EQ(fields[2].getType(), type(u"zid.test.Shape"));
    EXPECT_EQ(fields[4].getType(), &Class::objectClass());
    EXPECT_EQ(fields[6].getType(), type(u"double"));

    // Inherited fields are not listed: Plain has three through its bases and still gives an empty
    // list. Code that wants them must walk getSuperclass().
    EXPECT_TRUE(ClassReflection::getDeclaredFields(type(u"zid.test.Plain")).empty());
    std::vector<Field> first = ClassReflection::getDeclaredFields(type(u"zid.test.Square"));
    // The flag is set on this copy of the field, and the list fetched next must not show it.
    first[0].setAccessible(true);
    EXPECT_FALSE(ClassReflection::getDeclaredFields(type(u"zid.test.Square"))[0].isAccessible());
}

TEST(Field, readsAndWritesEveryFieldKind)
{
    const Boxed holder = ClassReflection::newInstance(type(u"zid.test.Holder"));
    // Refers to the object the Boxed owns, so writes made through fields can be checked directly.
    // It is valid only while holder lives.
    Holder& h = *holder.as<Holder>();
    const Class* holderType = type(u"zid.test.Holder");

    // An empty optional reads as none, and writing none empties it again, so the two states map
    // onto each other in both directions.
    EXPECT_TRUE(fieldOf(holderType, u"boxed").get(holder).isNone());
    fieldOf(holderType, u"boxed").set(holder, Boxed::ofInt(12));
    EXPECT_EQ(h.boxed, 12);
    EXPECT_EQ(fieldOf(holderType, u"boxed").get(holder), Boxed::ofInt(12));
    fieldOf(holderType, u"boxed").set(holder, Boxed());
    EXPECT_FALSE(h.boxed.has_value());

    fieldOf(holderType, u"note").set(holder, Boxed::ofText(u"hi"));
    EXPECT_EQ(h.note, u"hi");

    auto square = std::make_shared<Square>();
    fieldOf(holderType, u"shape").set(holder, Boxed::of(square));
    EXPECT_EQ(h.shape.get(), square.get());
    // The field is declared as Shape, but the value read back reports the type of the object it
    // points to.
    EXPECT_EQ(fieldOf(holderType, u"shape").get(holder).getClass(), type(u"zid.test.Square"));

    // The number 1 is Green. The value carries its enumeration type, and a bare integer would be
    // refused.
    fieldOf(holderType, u"colour").set(holder, Boxed::ofEnum(type(u"zid.test.Colour"), 1));
    EXPECT_EQ(h.colour, Colour::Green);

    fieldOf(holderType, u"anything").set(holder, Boxed::ofLong(5));
    EXPECT_EQ(h.anything, Boxed::ofLong(5));

    Square copied;
    copied.sides = 4;
    // Setting a record held by value copies the content, so sides becomes 4 in the holder's own
    // square.
    fieldOf(holderType, u"square").set(holder, Boxed::of(std::make_shared<Square>(copied)));
    EXPECT_EQ(h.square.sides, 4);
    // A record held by value comes back as a reference into the holder.
    const Boxed inner = fieldOf(holderType, u"square").get(holder);
    ASSERT_EQ(inner.as<Square>(), &h.square);
    // sides is declared by Shape and inner is a Square, so the write goes through the base field
    // into the holder itself: 4 becomes 6 without setting square again.
    fieldOf(type(u"zid.test.Shape"), u"sides").set(inner, Boxed::ofInt(6));
    EXPECT_EQ(h.square.sides, 6);

    fieldOf(holderType, u"ratio").set(holder, Boxed::ofDouble(-0.25));
    EXPECT_EQ(h.ratio, -0.25);

    // A class-wide field ignores the object, even when none.
    fieldOf(holderType, u"instanceCount").set(Boxed(), Boxed::ofInt(3));
    EXPECT_EQ(instanceCount, 3);
    EXPECT_EQ(fieldOf(holderType, u"instanceCount").get(Boxed()), Boxed::ofInt(3));
}

// A field object bound to Shape reaches into a Plain, two levels further down, and reads and
// writes the same member that C++ code sees.
TEST(Field, fieldOfABaseTypeWorksOnDerivedObjects)
{
    const Boxed plain = ClassReflection::newInstance(type(u"zid.test.Plain"));
    const Field label = fieldOf(type(u"zid.test.Shape"), u"label");
    EXPECT_EQ(label.get(plain), Boxed::ofText(u"shape"));
    label.set(plain, Boxed::ofText(u"plain"));
    EXPECT_EQ(plain.as<Plain>()->label, u"plain");
}

// A value that the named Holder field must not accept.
struct RefusedCase
{
    const char* name;
    const char16_t* field;
    Boxed value;
};

class RefusedValue : public ::testing::TestWithParam<RefusedCase>
{
};

// The value is checked before anything is stored, so a refused set leaves no partial change.
TEST_P(RefusedValue, leavesTheFieldUnchanged)
{
    const RefusedCase& c = GetParam();
    const Class* holderType = type(u"zid.test.Holder");
    const Boxed holder = ClassReflection::newInstance(holderType);
    const Field f = fieldOf(holderType, c.field);
    const Boxed before = f.get(holder);
    EXPECT_EQ(reflectionMessage([&] { f.set(holder, c.value); }),
              "Argument not valid for field: " + toUtf8(c.field));
    EXPECT_EQ(f.get(holder), before);
}

// Kinds must match exactly: a float is not widened to double, and a long is not narrowed to
// Integer even when it would fit. A base object does not fit a field of the derived type, and none
// is refused where the field has no empty state.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedValue,
    ::testing::Values(RefusedCase{"noneForPlainKind", u"ratio", Boxed()},
                      RefusedCase{"narrowerKind", u"ratio", Boxed::ofFloat(1.0f)},
                      RefusedCase{"textForObjectForm", u"boxed", Boxed::ofText(u"1")},
                      RefusedCase{"longForInteger", u"boxed", Boxed::ofLong(1)},
                      RefusedCase{"unrelatedRecord", u"shape", Boxed::of(std::make_shared<Unrelated>())},
                      RefusedCase{"baseForDerivedRecord", u"square", Boxed::of(std::make_shared<Shape>())},
                      RefusedCase{"noneForRecordHeldByValue", u"square", Boxed()},
                      RefusedCase{"otherEnumeration", u"colour", Boxed::ofInt(1)}),
    [](const ::testing::TestParamInfo<RefusedCase>& param) { return std::string(param.param.name); });

TEST(Field, noneForAnIntFieldIsRefused)
{
    const Boxed shape = ClassReflection::newInstance(type(u"zid.test.Shape"));
    // A value other than 0 is put in first, so that a set which treated none as zero would show.
    shape.as<Shape>()->sides = 5;
    EXPECT_EQ(reflectionMessage([&] { fieldOf(type(u"zid.test.Shape"), u"sides").set(shape, Boxed()); }),
              "Argument not valid for field: sides");
    EXPECT_EQ(shape.as<Shape>()->sides, 5);
}

TEST(Field, objectOfAnotherTypeIsRefused)
{
    const Boxed unrelated = Boxed::of(std::make_shared<Unrelated>());
    const Field sides = fieldOf(type(u"zid.test.Shape"), u"sides");
    // The same wrong object gives different messages: reading names the expected type, while
    // writing blames the argument and names the field.
    EXPECT_EQ(reflectionMessage([&] { sides.get(unrelated); }),
              "Object is not an instance of class zid.test.Shape");
    EXPECT_EQ(reflectionMessage([&] { sides.get(Boxed::ofInt(1)); }),
              "Object is not an instance of class zid.test.Shape");
    EXPECT_EQ(reflectionMessage([&] { sides.set(unrelated, Boxed::ofInt(1)); }),
              "Argument not valid for field: sides");
    // Still the initial 3: the field with the same name in the other type was not touched.
    EXPECT_EQ(unrelated.as<Unrelated>()->sides, 3);
    // A missing object is a different error from a wrong one: ArgumentError is thrown for a field
    // that is not class-wide.
    EXPECT_THROW(sides.get(Boxed()), ArgumentError);
    EXPECT_THROW(sides.set(Boxed(), Boxed::ofInt(1)), ArgumentError);
}

TEST(Field, nonPublicFieldNeedsOpening)
{
    Constructor c = ClassReflection::getDeclaredConstructor(type(u"zid.test.Hidden"));
    // The constructor is opened only to get an object. That gives no access to the field, which is
    // closed until it is opened itself.
    c.setAccessible(true);
    const Boxed hidden = c.newInstance();
    Field secret = fieldOf(type(u"zid.test.Hidden"), u"secret");
    EXPECT_EQ(reflectionMessage([&] { secret.get(hidden); }), "Illegal access to field: secret");
    EXPECT_EQ(reflectionMessage([&] { secret.set(hidden, Boxed::ofInt(1)); }),
              "Illegal access to field: secret");
    // Access is tested at each get and set, so the same Field object starts working as soon as it
    // is opened.
    secret.setAccessible(true);
    EXPECT_EQ(secret.get(hidden), Boxed::ofInt(7));
    secret.set(hidden, Boxed::ofInt(9));
    EXPECT_EQ(hidden.as<Hidden>()->secret, 9);
}

TEST(Field, elementTypesComeFromTheDeclaredTypeArguments)
{
    const Class* holderType = type(u"zid.test.Holder");
    const Field map = fieldOf(holderType, u"plainMap");
    EXPECT_EQ(map.getElementType(0), type(u"zid.lang.String"));
    EXPECT_EQ(map.getElementType(1), nullptr); // a wildcard or type variable
    // An index outside the type arguments, negative ones included, gives nullptr and does not
    // throw. The result alone therefore cannot tell a wildcard from a missing argument.
    EXPECT_EQ(map.getElementType(2), nullptr);
    EXPECT_EQ(map.getElementType(-1), nullptr);
    EXPECT_EQ(fieldOf(holderType, u"ratio").getElementType(0), nullptr);
    // A parameterised argument comes back as its raw type.
    EXPECT_EQ(fieldOf(holderType, u"coloursByName").getElementType(1), type(u"zid.test.ColourList"));
}

// --- arrays -----------------------------------------------------------------------------------

TEST(ArrayReflection, newArraysStartZeroedOrEmpty)
{
    const Boxed ints = ArrayReflection::newInstance(&Class::of<int32_t>(), 3);
    const Class* intArray = ints.getClass();
    ASSERT_NE(intArray, nullptr);
    EXPECT_TRUE(intArray->isArray());
    EXPECT_EQ(intArray->getComponentType(), &Class::of<int32_t>());
    // There is one Class object per array type, so array types can be compared by address like the
    // others.
    EXPECT_EQ(intArray, &Class::arrayOf(Class::of<int32_t>()));
    EXPECT_EQ(intArray->getSuperclass(), &Class::objectClass());
    EXPECT_TRUE(ClassReflection::isAssignableFrom(&Class::objectClass(), intArray));
    EXPECT_EQ(ArrayReflection::getLength(ints), 3);
    EXPECT_EQ(ArrayReflection::get(ints, 2), Boxed::ofInt(0));

    const Boxed shapes = ArrayReflection::newInstance(type(u"zid.test.Shape"), 2);
    // Elements of a record type start as none; no Shape is constructed for them. Plain kinds start
    // at zero or false.
    EXPECT_TRUE(ArrayReflection::get(shapes, 0).isNone());
    EXPECT_EQ(ArrayReflection::getLength(ArrayReflection::newInstance(&Class::of<bool>(), 0)), 0);
    EXPECT_EQ(ArrayReflection::get(ArrayReflection::newInstance(&Class::of<bool>(), 1), 0),
              Boxed::ofBoolean(false));
    // Arrays need a length, so the general creation by type refuses them;
    // ArrayReflection::newInstance is the way to make one.
    EXPECT_EQ(reflectionMessage([&] { ClassReflection::newInstance(intArray); }),
              "Could not instantiate instance of class: int[]");
}

// Elements follow the rules of fields: a slot for records takes derived objects and none, while a
// slot for a plain kind takes only its exact kind. Refusals here are an ArgumentError, not a
// ReflectionException with a message to compare.
TEST(ArrayReflection, setStoresFittingValuesOnly)
{
    const Boxed shapes = ArrayReflection::newInstance(type(u"zid.test.Shape"), 2);
    const Boxed square = Boxed::of(std::make_shared<Square>());
    ArrayReflection::set(shapes, 1, square);
    EXPECT_EQ(ArrayReflection::get(shapes, 1), square);
    ArrayReflection::set(shapes, 1, Boxed());
    EXPECT_TRUE(ArrayReflection::get(shapes, 1).isNone());
    EXPECT_THROW(ArrayReflection::set(shapes, 0, Boxed::of(std::make_shared<Unrelated>())), ArgumentError);

    const Boxed doubles = ArrayReflection::newInstance(&Class::of<double>(), 1);
    ArrayReflection::set(doubles, 0, Boxed::ofDouble(2.5));
    EXPECT_EQ(ArrayReflection::get(doubles, 0), Boxed::ofDouble(2.5));
    EXPECT_THROW(ArrayReflection::set(doubles, 0, Boxed()), ArgumentError);
    EXPECT_THROW(ArrayReflection::set(doubles, 0, Boxed::ofFloat(1.0f)), ArgumentError);
    EXPECT_EQ(ArrayReflection::get(doubles, 0), Boxed::ofDouble(2.5));
}

TEST(ArrayReflection, refusesBadIndexesLengthsAndNonArrays)
{
    const Boxed ints = ArrayReflection::newInstance(&Class::of<int32_t>(), 2);
    // With length 2 the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_THROW(ArrayReflection::get(ints, 2), IndexError);
    EXPECT_THROW(ArrayReflection::get(ints, -1), IndexError);
    EXPECT_THROW(ArrayReflection::set(ints, 2, Boxed::ofInt(1)), IndexError);
    // A length of 0 is allowed, as tested above; a negative one is refused.
    EXPECT_THROW(ArrayReflection::newInstance(&Class::of<int32_t>(), -1), ArgumentError);
    EXPECT_THROW(ArrayReflection::getLength(Boxed::of(std::make_shared<Square>())), ArgumentError);
    EXPECT_THROW(ArrayReflection::getLength(Boxed()), ArgumentError);
}

// --- containers -------------------------------------------------------------------------------

struct Roster : Array<std::u16string>
{
};

// Registered without type arguments on its fields, so element types can come only from the
// container types themselves.
struct Team
{
    Array<std::u16string> names;
    ObjectMap<std::u16string, int32_t> scores;
};

// Registers Names before Roster, which derives from it, and the containers before Team, whose
// fields use them.
bool registerContainers()
{
    registerContainer<Array<std::u16string>>(u"zid.test.Names");
    registerDerivedContainer<Roster, Array<std::u16string>>(u"zid.test.Roster").base<Array<std::u16string>>();
    registerContainer<ObjectMap<std::u16string, int32_t>>(u"zid.test.Scores");
    registerContainer<IntSet>(u"zid.test.Ids");
    ClassBuilder<Team>(u"zid.test.Team")
        .constructor()
        .field(u"names", &Team::names)
        .field(u"scores", &Team::scores);
    return true;
}

const bool containersRegistered = registerContainers();

// Collects a list's or set's elements in the order forEach visits them. Such containers have no
// keys, so each callback must receive none as its key; a map passed here would fail that check.
std::vector<Boxed> elementsOf(const ContainerInfo& info, const Boxed& container)
{
    std::vector<Boxed> seen;
    info.forEach(container.pointer().get(), container.pointer(),
                 [&](const Boxed& key, const Boxed& element)
                 {
                     EXPECT_TRUE(key.isNone());
                     seen.push_back(element);
                 });
    return seen;
}

TEST(ContainerReflection, listsTellTheirKindAndTakeOnlyFittingElements)
{
    const Class* text = &Class::of<std::u16string>();
    const Class* names = type(u"zid.test.Names");
    const ContainerInfo* info = names->container();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->kind, ContainerKind::Array);
    // exact tells the container type itself from a type derived from it. Roster below has the same
    // kind but is not exact.
    EXPECT_TRUE(info->exact);
    EXPECT_EQ(info->typeArguments, std::vector<const Class*>{text});

    // A derived list has the kind of its base but is not the base itself.
    const Class* roster = type(u"zid.test.Roster");
    ASSERT_NE(roster->container(), nullptr);
    EXPECT_EQ(roster->container()->kind, ContainerKind::Array);
    EXPECT_FALSE(roster->container()->exact);
    EXPECT_TRUE(ClassReflection::isAssignableFrom(names, roster));
    EXPECT_EQ(type(u"zid.test.Shape")->container(), nullptr);

    const Boxed list = ClassReflection::newInstance(names);
    // add answers false for an element that does not fit and does not throw, so a caller has to
    // look at the result. None is refused too, because the elements are held by value.
    EXPECT_TRUE(info->add(list.pointer().get(), Boxed::ofText(u"a")));
    EXPECT_FALSE(info->add(list.pointer().get(), Boxed::ofInt(1)));
    EXPECT_FALSE(info->add(list.pointer().get(), Boxed()));
    EXPECT_TRUE(info->add(list.pointer().get(), Boxed::ofText(u"b")));
    // The refused integer and the refused none left no gap: the list is exactly "a", "b".
    EXPECT_EQ(elementsOf(*info, list), (std::vector<Boxed>{Boxed::ofText(u"a"), Boxed::ofText(u"b")}));

    const Boxed other = ClassReflection::newInstance(names);
    info->add(other.pointer().get(), Boxed::ofText(u"a"));
    // Compares content, not identity: "a","b" against "a" differs, and adding "b" to the second
    // list makes them equal.
    EXPECT_FALSE(info->equals(list.pointer().get(), other.pointer().get()));
    info->add(other.pointer().get(), Boxed::ofText(u"b"));
    EXPECT_TRUE(info->equals(list.pointer().get(), other.pointer().get()));

    const ContainerInfo* ids = type(u"zid.test.Ids")->container();
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->kind, ContainerKind::IntSet);
    const Boxed set = ClassReflection::newInstance(type(u"zid.test.Ids"));
    EXPECT_TRUE(ids->add(set.pointer().get(), Boxed::ofInt(7)));
    EXPECT_FALSE(ids->add(set.pointer().get(), Boxed::ofText(u"7")));
    EXPECT_EQ(elementsOf(*ids, set), std::vector<Boxed>{Boxed::ofInt(7)});
}

TEST(ContainerReflection, mapsTakeOnlyFittingEntriesAndGiveFieldsTheirTypeArguments)
{
    const Class* text = &Class::of<std::u16string>();
    // The type argument for the int32_t value is reported as the object form Integer, not as the
    // plain kind int.
    const Class* integer = &Class::objectForm(PrimitiveKind::Int);
    const Class* scores = type(u"zid.test.Scores");
    const ContainerInfo* info = scores->container();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->kind, ContainerKind::ObjectMap);
    EXPECT_EQ(info->typeArguments, (std::vector<const Class*>{text, integer}));

    const Boxed map = ClassReflection::newInstance(scores);
    void* raw = map.pointer().get();
    // Both key and value must fit. The next three calls fail on a wrong key, a none value and a
    // text value, and must add nothing.
    EXPECT_TRUE(info->put(raw, Boxed::ofText(u"x"), Boxed::ofInt(3)));
    EXPECT_FALSE(info->put(raw, Boxed::ofInt(1), Boxed::ofInt(4)));
    EXPECT_FALSE(info->put(raw, Boxed::ofText(u"y"), Boxed()));
    EXPECT_FALSE(info->put(raw, Boxed::ofText(u"z"), Boxed::ofText(u"5")));
    const auto* stored = map.as<ObjectMap<std::u16string, int32_t>>();
    ASSERT_NE(stored, nullptr);
    // Size 1 shows that the refused entries, including those with the good keys "y" and "z", were
    // not stored. The 0 passed to get is the default for a missing key, so 3 proves the entry
    // exists.
    EXPECT_EQ(stored->size, 1);
    EXPECT_EQ(stored->get(u"x", 0), 3);

    // A field of a container type takes its element types from the container's registration.
    const Class* team = type(u"zid.test.Team");
    EXPECT_EQ(fieldOf(team, u"names").getElementType(0), text);
    // An array has one type argument, so index 1 gives nullptr, while the map answers for 0 and 1.
    EXPECT_EQ(fieldOf(team, u"names").getElementType(1), nullptr);
    EXPECT_EQ(fieldOf(team, u"scores").getElementType(0), text);
    EXPECT_EQ(fieldOf(team, u"scores").getElementType(1), integer);
}

} // namespace
} // namespace zid
