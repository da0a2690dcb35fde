// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/UdevDevice.h"

#include <libudev.h>
#include <memory>

namespace kelvaro {

namespace {

// Asks libudev about one character device number and copies what it says into a plain UdevDevice,
// so no udev handle outlives the query. The lookup takes the properties, the link names and a
// ModemManager flag gathered up the chain of parents. The name helpers then work on the copied
// properties alone and need no further call to udev.
struct UdevDeleter
{
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};

QString text(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

QString named(const UdevDevice& device, const char* fromDatabase, const char* own, const char* id)
{
    QString name = device.property(QString::fromLatin1(fromDatabase));
    // The database's name wins, then the device's own. "FTDI" with the number "0403" gives "FTDI
    // (0403)", a missing name gives "0403", and a missing number gives the bare name, empty if
    // that is missing too.
    if (name.isEmpty())
        name = device.property(QString::fromLatin1(own));
    const QString number = device.property(QString::fromLatin1(id));
    if (number.isEmpty())
        return name;
    return name.isEmpty() ? number : name + QStringLiteral(" (") + number + u')';
}

} // namespace

std::optional<UdevDevice> UdevDevice::of(dev_t device)
{
    const std::unique_ptr<udev, UdevDeleter> context(udev_new());
    if (!context)
        return std::nullopt;
    // Block and character devices are numbered apart, so 'c' is needed to find the right one.
    const std::unique_ptr<udev_device, UdevDeleter> node(
        udev_device_new_from_devnum(context.get(), 'c', device));
    // A device in sysfs that udev never handled (no udev running) is one
    // udev does not know either.
    if (!node || !udev_device_get_is_initialized(node.get()))
        return std::nullopt;

    // Everything is copied as text because the list entries and the parent devices belong to node
    // and go when it is released. For the same reason the parents are not unreferenced here.
    UdevDevice result;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(node.get()))
        result.properties.insert(text(udev_list_entry_get_name(entry)),
                                 text(udev_list_entry_get_value(entry)));
    udev_list_entry_foreach(entry, udev_device_get_devlinks_list_entry(node.get())) result.links
        << text(udev_list_entry_get_name(entry));
    // ModemManager looks at the port and at the device it belongs to; the
    // parents go with the node.
    for (udev_device* d = node.get(); d && !result.ignoredByModemManager;
         d = udev_device_get_parent(d))
        result.ignoredByModemManager =
            text(udev_device_get_property_value(d, "ID_MM_DEVICE_IGNORE")) == u"1";
    return result;
}

QString UdevDevice::byIdLink() const
{
    // The first match in the order udev listed the links is returned.
    for (const QString& link : links)
        if (link.startsWith(QLatin1String("/dev/serial/by-id/")))
            return link;
    return QString();
}

QString UdevDevice::vendor() const
{
    return named(*this, "ID_VENDOR_FROM_DATABASE", "ID_VENDOR", "ID_VENDOR_ID");
}

QString UdevDevice::model() const
{
    return named(*this, "ID_MODEL_FROM_DATABASE", "ID_MODEL", "ID_MODEL_ID");
}

} // namespace kelvaro
