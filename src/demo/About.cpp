/*
 * Builds the about box by making an empty form and then reading its contents from the demo's form
 * resource.
 */
#include <Wardwright/About.h>

#include <Wardwright/formfile.h>

#include <memory>

using namespace Wardwright;

TAboutBox::TAboutBox(Component *owner)
    : Form(owner)
{
}

TAboutBox *TAboutBox::create(Component *owner)
{
    auto box = std::make_unique<TAboutBox>(owner);
    FormFile::readFileInto(*box, u":/demo/About.json"_qs);
    return box.release();
}
