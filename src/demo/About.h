#pragma once

#include <Wardwright/form.h>

// The demo's about box, made once at start and shown modally on demand.
class TAboutBox : public Wardwright::Form
{
    Q_OBJECT

public:
    // An empty form, as the class registry makes one; create() reads the form file.
    explicit TAboutBox(Wardwright::Component *owner = nullptr);

    // Makes the about box, owned by owner and hidden, and reads its form file.
    static TAboutBox *create(Wardwright::Component *owner);
};
