#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>

#include <ovutil/cmddistributor/CmdRequest.hpp>
#include <platform/api.hpp>

namespace cmddistributor {

// Hands the outcome of a request to whoever waits for it. The distributor
// owns the delegate from registration on and tells it the outcome once;
// a delegate destroyed without an outcome leaves its waiter a broken promise.
class KQ_PLATFORM_API PromiseDelegate {
  public:
    PromiseDelegate();
    virtual ~PromiseDelegate();
    PromiseDelegate(const PromiseDelegate&) = delete;
    PromiseDelegate& operator=(const PromiseDelegate&) = delete;

    // The finished request's result; a null one is a broken invariant and
    // ends the process. Only the first outcome counts.
    void complete(std::unique_ptr<IIPResult> result);
    // The request failed (its work threw, or it could not run).
    void fail(std::exception_ptr error);

  protected:
    // Called under the delegate's lock. A throw of deliver goes to deliverError.
    virtual void deliver(const IIPResult& result) = 0;
    virtual void deliverError(std::exception_ptr error) = 0;

  private:
    std::mutex fMutex;
    bool fDone = false;
};

// The delegate of a request whose waiter wants a T: the converter makes the
// T from the finished request (by default the value of an FEvalResult).
template <class T>
class PromiseDelegateT final : public PromiseDelegate {
  public:
    using Converter = std::function<T(const IIPResult&)>;

    explicit PromiseDelegateT(Converter converter = &convertResult)
        : fConverter(std::move(converter)) {}

    // The waiter's side; std::future_error when taken twice.
    std::future<T> getFuture() { return fPromise.get_future(); }

    static T convertResult(const IIPResult& result) {
        if constexpr (std::is_void_v<T>) {
            (void)result;
        } else {
            const auto* feval = dynamic_cast<const FEvalResult*>(&result);
            if (feval == nullptr || !feval->hasValue()) {
                throw std::runtime_error("request result has no value to deliver");
            }
            return std::any_cast<T>(feval->getValue());
        }
    }

  protected:
    void deliver(const IIPResult& result) override {
        if constexpr (std::is_void_v<T>) {
            fConverter(result);
            fPromise.set_value();
        } else {
            fPromise.set_value(fConverter(result));
        }
    }
    void deliverError(std::exception_ptr error) override { fPromise.set_exception(error); }

  private:
    Converter fConverter;
    std::promise<T> fPromise;
};

}  // namespace cmddistributor
