#pragma once

#include "provider/data_model.h"

// Fills single fields of a DataModel that only its bookings write, so a test can start from a
// given state without a booking.
class DataModelTestAccess
{
public:
    static void setId(DataModel &model, const QString &id) { model.setId(id); }
    static void setUrlImageStart(DataModel &model, const QString &url)
    {
        model.setUrlImageStart(url);
    }
    static void setCollectEmails(DataModel &model, std::optional<bool> value)
    {
        model.setCollectEmails(value);
    }
    static void setWhiteLabeling(DataModel &model, std::optional<bool> value)
    {
        model.setWhiteLabeling(value);
    }
    static void setErrorMessage(DataModel &model, const QString &message)
    {
        model.setErrorMessage(message);
    }
    static void setPath(DataModel &model, Path role, const QString &value)
    {
        model.setPath(role, value);
    }
};
