#pragma once

// The process-wide application object. At most one is alive at any time: every way
// of obtaining one yields that instance and creates it when there is none, and an
// existing instance is never reset. Deleting the instance ends it for every holder
// and empties appDelegateInstance, so that the next request creates a new one.
// It is used on the UI thread only.
class TappDelegate {
public:
    static TappDelegate *getInstance();
    ~TappDelegate();

    TappDelegate(const TappDelegate &) = delete;
    TappDelegate &operator=(const TappDelegate &) = delete;

private:
    TappDelegate() = default;
};

// The one instance, or empty.
extern TappDelegate *appDelegateInstance;
