// Synchronised lists: list fields of a networked behaviour whose changes on the server go to the
// object's ready observers one change at a time, and whose whole content a behaviour's state can
// carry. SyncList is the generic base; the five concrete lists fix the element and its encoding.
#pragma once

#include <cmath>
#include <type_traits>

#include "Managed/LudexEngine.Networking/NetworkBehaviour.h"

namespace LudexEngine::Networking
{
    // Keeps a list on the server and its copies on clients in step. A public change is made to
    // m_Items first and then goes through SendChange, which writes operation, index and item to a
    // message between BeginSyncListChange and EndSyncListChange. On the receiving side
    // HandleChange reads the same three fields, repeats the change without sending it, and calls
    // the callback. SyncListItem gives each element type its encoding and equality. A list must be
    // bound with InitializeBehaviour before its changes can be sent. The operation numbers travel
    // as one byte, so both ends must agree on them.
    struct SyncListOperation : System::Object
    {
        static constexpr uint8_t Add = 0;
        static constexpr uint8_t Clear = 1;
        static constexpr uint8_t Insert = 2;
        static constexpr uint8_t Remove = 3;
        static constexpr uint8_t RemoveAt = 4;
        static constexpr uint8_t Set = 5;
        // Resends an element without a new value; the receiver stores it just as for Set.
        static constexpr uint8_t Dirty = 6;
    };

    // Called with (operation, index) after a change is applied on a client, and on a host after it is sent.
    struct SyncListCallback : System::MulticastDelegate
    {
        void Invoke(int32_t operation, int32_t index) { ostrel::InvokeDelegate<void>(this, operation, index); }
        OSTREL_DELEGATE_ASYNC
    };

    // The element encoding and equality of each concrete list.
    template<typename T>
    struct SyncListItem;
    template<>
    struct SyncListItem<System::String*>
    {
        static void Write(NetworkWriter* writer, System::String* item)
        {
            writer->WriteString(item != nullptr ? item : ostrel::NewString(""));
        }
        static System::String* Read(NetworkReader* reader) { return reader->ReadString(); }
        static bool Equal(System::String* a, System::String* b) { return System::String::op_Equality(a, b); }
    };
    template<>
    struct SyncListItem<float>
    {
        static void Write(NetworkWriter* writer, float item) { writer->WriteSingle(item); }
        static float Read(NetworkReader* reader) { return reader->ReadSingle(); }
        // Two not-a-number values are equal, and so are +0 and -0.
        static bool Equal(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }
    };
    template<>
    struct SyncListItem<int32_t>
    {
        // Unsigned packing favours small non-negative numbers: 5 takes one byte, while -1 becomes
        // 0xFFFFFFFF and takes five. Read casts back to the same value.
        static void Write(NetworkWriter* writer, int32_t item) { writer->WritePackedUInt32(uint32_t(item)); }
        static int32_t Read(NetworkReader* reader) { return int32_t(reader->ReadPackedUInt32()); }
        static bool Equal(int32_t a, int32_t b) { return a == b; }
    };
    template<>
    struct SyncListItem<uint32_t>
    {
        static void Write(NetworkWriter* writer, uint32_t item) { writer->WritePackedUInt32(item); }
        static uint32_t Read(NetworkReader* reader) { return reader->ReadPackedUInt32(); }
        static bool Equal(uint32_t a, uint32_t b) { return a == b; }
    };
    template<>
    struct SyncListItem<bool>
    {
        static void Write(NetworkWriter* writer, bool item) { writer->WriteBoolean(item); }
        static bool Read(NetworkReader* reader) { return reader->ReadBoolean(); }
        static bool Equal(bool a, bool b) { return a == b; }
    };

    // Sends the change of a list bound to (behaviour, hash); the item is written by the caller.
    // Answers the writer to finish, or none when nothing is to be sent.
    NetworkWriter* BeginSyncListChange(NetworkBehaviour* behaviour, int32_t hash, uint8_t operation, int32_t index);
    void EndSyncListChange(NetworkBehaviour* behaviour, NetworkWriter* writer, SyncListCallback* callback,
        uint8_t operation, int32_t index);
    [[noreturn]] void ThrowSyncListIndex();

    // The generic list behind the concrete ones. Off the server its methods still change the local
    // content, but SendChange gets no writer and sends nothing.
    template<typename T>
    struct SyncList : System::Object
    {
        using Items = System::Collections::Generic::List<T>;
        using Item = SyncListItem<T>;

        ostrel::Ref<Items> m_Items;
        // While this is unset, changes are still made locally, but no message is sent and an error
        // may be logged.
        ostrel::Ref<NetworkBehaviour> m_Behaviour;
        // Written to each change message after the object id, so the receiver can tell which list
        // of the object is meant.
        int32_t m_Hash;
        ostrel::Ref<SyncListCallback> m_Callback;

        OSTREL_GENERIC(SyncList, T)

        void _ctor() { m_Items = ostrel::New<Items>(); }

        void InitializeBehaviour(NetworkBehaviour* behaviour, int32_t hash)
        {
            m_Behaviour = behaviour;
            m_Hash = hash;
        }
        SyncListCallback* get_Callback() { return m_Callback; }
        void set_Callback(SyncListCallback* value) { m_Callback = value; }

        int32_t get_Count() { return m_Items->get_Count(); }
        bool get_IsReadOnly() { return false; }
        T get_Item(int32_t index) { return m_Items->get_Item(index); }
        // Returns the first match by Item::Equal, or -1. For floats that rule lets a search for
        // not-a-number succeed, which == would not.
        int32_t IndexOf(T item)
        {
            for (int32_t i = 0; i < get_Count(); ++i)
                if (Item::Equal(m_Items->get_Item(i), item))
                    return i;
            return -1;
        }
        bool Contains(T item) { return IndexOf(item) >= 0; }

        // Walks the items in order; a change to the list meanwhile raises InvalidOperationException from MoveNext.
        struct Enumerator
        {
            SyncList* list;
            int32_t index;
            int32_t version;

            bool MoveNext()
            {
                if (version != list->m_Items->_version)
                    ostrel::ThrowNew("System", "InvalidOperationException",
                        "Collection was modified; enumeration operation may not execute.");
                // At the end the index stays at the count, so further calls keep returning false.
                if (index + 1 >= list->get_Count())
                {
                    index = list->get_Count();
                    return false;
                }
                ++index;
                return true;
            }
            // Valid only after MoveNext has returned true; before that the index is -1, and past
            // the end it is the count.
            T get_Current() const { return list->m_Items->get_Item(index); }
            void Dispose() {}
        };
        Enumerator GetEnumerator() { return Enumerator{this, -1, m_Items->_version}; }
        void CopyTo(ostrel::Array<T>* array, int32_t start)
        {
            // The whole range is checked before the first element is copied, in 64 bits so that a
            // large start cannot overflow. Null raises the same index error.
            if (array == nullptr || start < 0 || int64_t(start) + get_Count() > array->Length())
                ThrowSyncListIndex();
            for (int32_t i = 0; i < get_Count(); ++i)
                (*array)[start + i] = m_Items->get_Item(i);
        }

        void Add(T item)
        {
            m_Items->Add(item);
            // The index is that of the new last element. The receiver appends whatever it says and
            // only passes it to the callback.
            SendChange(SyncListOperation::Add, get_Count() - 1, item);
        }
        void Clear()
        {
            m_Items->Clear();
            // Clear has no item, but a default one is sent because HandleChange always reads one.
            SendChange(SyncListOperation::Clear, 0, T());
        }
        void Insert(int32_t index, T item)
        {
            InsertItem(index, item);
            SendChange(SyncListOperation::Insert, index, item);
        }
        bool Remove(T item)
        {
            const int32_t at = IndexOf(item);
            if (at < 0)
                return false;
            m_Items->RemoveAt(at);
            // Sends index 0, not the place found: the receiver looks for the item itself, and
            // callbacks on both sides see 0.
            SendChange(SyncListOperation::Remove, 0, item);
            return true;
        }
        void RemoveAt(int32_t index)
        {
            m_Items->RemoveAt(index);
            SendChange(SyncListOperation::RemoveAt, index, T());
        }
        // Stores the value but sends it only if Item::Equal finds a difference: replacing 2.5 with
        // 2.5 sends nothing. To send an equal value again, use Dirty.
        void set_Item(int32_t index, T value)
        {
            const T current = m_Items->get_Item(index);
            bool changed = !Item::Equal(current, value);
            if constexpr (std::is_pointer_v<T>)
            {
                if (current == nullptr && value == nullptr)
                    return;
            }
            m_Items->set_Item(index, value);
            if (changed)
                SendChange(SyncListOperation::Set, index, value);
        }
        void Dirty(int32_t index) { SendChange(SyncListOperation::Dirty, index, m_Items->get_Item(index)); }

        // Appends without sending, as when the list is read whole.
        void AddInternal(T item) { m_Items->Add(item); }

        // Applies one received change, the reader at its operation byte.
        void HandleChange(NetworkReader* reader)
        {
            // The reads follow the order of writing in BeginSyncListChange and SendChange. The
            // item is read even for Clear and RemoveAt, which do not use it, so the reader ends
            // just after this change.
            const uint8_t operation = reader->ReadByte();
            const int32_t index = int32_t(reader->ReadPackedUInt32());
            const T item = Item::Read(reader);
            switch (operation)
            {
                case SyncListOperation::Add: m_Items->Add(item); break;
                case SyncListOperation::Clear: m_Items->Clear(); break;
                case SyncListOperation::Insert: InsertItem(index, item); break;
                case SyncListOperation::Remove:
                    if (const int32_t at = IndexOf(item); at >= 0)
                        m_Items->RemoveAt(at);
                    break;
                case SyncListOperation::RemoveAt: m_Items->RemoveAt(index); break;
                case SyncListOperation::Set:
                case SyncListOperation::Dirty: m_Items->set_Item(index, item); break;
                // An unknown operation changes nothing, but its item has been read and the
                // callback still runs.
                default: break;
            }
            // Runs after the change, so the callback sees the new content; for RemoveAt the index
            // no longer points at the removed element.
            if (m_Callback.Get() != nullptr)
                m_Callback->Invoke(operation, index);
        }

        void SerializeItem(NetworkWriter* writer, T item) { Item::Write(writer, item); }
        T DeserializeItem(NetworkReader* reader) { return Item::Read(reader); }

    protected:
        // Whole lists: a 16-bit count, then the elements. A list longer than the count can carry is
        // refused before anything is written.
        template<typename L>
        static void WriteListOf(NetworkWriter* writer, L* list)
        {
            // The bound is the largest 16-bit value; a cast of 65536 would send a count of 0.
            const int32_t count = list->get_Count();
            if (count > 0xFFFF)
                ostrel::ThrowNew("System", "ArgumentOutOfRangeException",
                    "a synchronised list written whole holds at most 65535 elements");
            writer->WriteUInt16(uint16_t(count));
            for (int32_t i = 0; i < count; ++i)
                Item::Write(writer, list->get_Item(i));
        }
        template<typename L>
        static void ReadReferenceOf(NetworkReader* reader, L* list)
        {
            const uint16_t count = reader->ReadUInt16();
            // Old content goes first, so the list ends with exactly the elements read, and a count
            // of 0 leaves it empty.
            list->Clear();
            // Even with 65535 elements the 16-bit index ends the loop, as it reaches 65535 without
            // having to pass it.
            for (uint16_t i = 0; i < count; ++i)
                list->AddInternal(Item::Read(reader));
        }
        template<typename L>
        static L* ReadNewListOf(NetworkReader* reader)
        {
            // The new list is bound to no behaviour; InitializeBehaviour has to run before its
            // changes can be sent.
            L* list = ostrel::New<L>();
            const uint16_t count = reader->ReadUInt16();
            for (uint16_t i = 0; i < count; ++i)
                list->AddInternal(Item::Read(reader));
            return list;
        }

    private:
        // Builds an insertion from Add and set_Item. Inserting X at 1 in A, B, C gives A, B, C, X,
        // then A, B, C, C, then A, B, B, C, and finally A, X, B, C. An index equal to the count
        // appends.
        void InsertItem(int32_t index, T item)
        {
            const int32_t count = get_Count();
            if (index < 0 || index > count)
                ThrowSyncListIndex();
            m_Items->Add(item);
            // Moves from the end down, so each element is copied on before its place is
            // overwritten.
            for (int32_t i = count; i > index; --i)
                m_Items->set_Item(i, m_Items->get_Item(i - 1));
            m_Items->set_Item(index, item);
        }
        void SendChange(uint8_t operation, int32_t index, T item)
        {
            NetworkWriter* writer = BeginSyncListChange(m_Behaviour, m_Hash, operation, index);
            if (writer == nullptr)
                return;
            // The item is the last field and must be written before EndSyncListChange closes the
            // message.
            Item::Write(writer, item);
            EndSyncListChange(m_Behaviour, writer, m_Callback, operation, index);
        }
    };

    // The obsolete notice of the older whole-list read; the C++ attribute below repeats it.
    inline constexpr char kReadNewListNotice[] = "ReadReference is now used instead";

    // The concrete lists, each with its class-wide whole-list operations.
    // NOLINTBEGIN(bugprone-macro-parentheses)
#define LUDEX_SYNC_LIST(Name, T) \
    struct Name : SyncList<T> \
    { \
        void _ctor() { SyncList<T>::_ctor(); } \
        static void WriteList(NetworkWriter* writer, Name* list) { WriteListOf(writer, list); } \
        static void ReadReference(NetworkReader* reader, Name* list) { ReadReferenceOf(reader, list); } \
        [[deprecated("ReadReference is now used instead")]] static Name* ReadNewList(NetworkReader* reader) \
        { \
            return ReadNewListImpl(reader); \
        } \
        /* Registered for scripts as ReadNewList, with the same notice. */ \
        static Name* ReadNewListImpl(NetworkReader* reader) { return ReadNewListOf<Name>(reader); } \
    };
    // Each line makes one concrete list; its element type picks the SyncListItem specialization
    // that encodes it. Another element type needs a specialization as well, and a registration in
    // the source file.
    LUDEX_SYNC_LIST(SyncListString, System::String*)
    LUDEX_SYNC_LIST(SyncListFloat, float)
    LUDEX_SYNC_LIST(SyncListInt, int32_t)
    LUDEX_SYNC_LIST(SyncListUInt, uint32_t)
    LUDEX_SYNC_LIST(SyncListBool, bool)
#undef LUDEX_SYNC_LIST
    // NOLINTEND(bugprone-macro-parentheses)
}

// One member list serves every element type; the static whole-list methods are registered with
// each concrete list.
OSTREL_GENERIC_MEMBERS(LudexEngine::Networking::SyncList)
{
    OSTREL_FIELD(m_Items, Private)
    OSTREL_FIELD(m_Behaviour, Private)
    OSTREL_FIELD(m_Hash, Private)
    OSTREL_FIELD(m_Callback, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(InitializeBehaviour, get_Callback, set_Callback, get_Count, get_IsReadOnly, get_Item, set_Item,
        IndexOf, Contains, CopyTo, Add, Clear, Insert, Remove, RemoveAt, Dirty, AddInternal, HandleChange,
        SerializeItem, DeserializeItem)
}
