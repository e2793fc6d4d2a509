#pragma once

// A small tree of XML elements and attributes with its own line-oriented
// reader and writer. Every XML file the program keeps goes through it:
// database registrations, parameter value history, keyword files, saved
// triggers. Files written here put one tag per line, element names in upper
// case, and keep text only as CDATA.

#include "support/Exceptions.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <vector>

class QIODevice;
class QByteArray;

class EpvXMLException : public Exception
{
public:
    using Exception::Exception;
};

class EpvXMLAttributeNotFoundException : public EpvXMLException
{
public:
    EpvXMLAttributeNotFoundException(const QString& attributeName, const QString& nodeName);

    const QString& AttributeName() const noexcept { return FAttributeName; }
    const QString& NodeName() const noexcept { return FNodeName; }

private:
    QString FAttributeName;
    QString FNodeName;
};

class TpvXMLAttribute
{
public:
    TpvXMLAttribute(QString name, QString value, int level);

    const QString& Name() const noexcept { return FName; }
    int Level() const noexcept { return FLevel; }
    void SetLevel(int level) noexcept { FLevel = level; }

    // When set, the value is written as the hexadecimal digits of its bytes
    // in the system encoding instead of as text.
    bool IsHex() const noexcept { return FIsHex; }
    void SetIsHex(bool isHex) noexcept { FIsHex = isHex; }

    const QString& AsString() const noexcept { return FValue; }
    void SetAsString(const QString& value) { FValue = value; }

    // The value as a decimal number; 0 when it is not one.
    int AsInteger() const;

    // Two upper-case hex digits for every byte of the value in the system
    // encoding.
    QString GetAsHexString() const;
    // Takes upper-case hex digits (an even number of them), turns them into
    // the value and marks the attribute as hex.
    void SetAsHexString(const QString& hex);

private:
    QString FName;
    QString FValue;
    int FLevel;
    bool FIsHex = false;
};

class TpvXMLNode;

using TpvXMLAttributes = std::vector<std::unique_ptr<TpvXMLAttribute>>;
using TpvXMLNodes = std::vector<std::unique_ptr<TpvXMLNode>>;

class TpvXMLNode
{
public:
    // A free node: it has no parent until it is handed to one.
    explicit TpvXMLNode(QString name);
    virtual ~TpvXMLNode();

    TpvXMLNode(const TpvXMLNode&) = delete;
    TpvXMLNode& operator=(const TpvXMLNode&) = delete;

    // Frees the child nodes and attributes and forgets the output lines.
    virtual void Clear();

    const QString& Name() const noexcept { return FName; }
    TpvXMLNode* Parent() const noexcept { return FParent; }

    const QString& Text() const noexcept { return FText; }
    void SetText(const QString& text) { FText = text; }
    bool HasCDATA() const noexcept { return FHasCDATA; }
    void SetHasCDATA(bool hasCDATA) noexcept { FHasCDATA = hasCDATA; }

    // The indent level of the written lines. A stored level of 0 means it
    // follows from the position in the tree: 0 for a child of the file
    // object or a free node, else one more than the parent.
    int Level() const;
    void SetLevel(int level) noexcept { FLevel = level; }

    TpvXMLNode* AddNode(const QString& name);
    // With asHex the value is given as hex digits, see SetAsHexString.
    TpvXMLAttribute* AddAttribute(const QString& name, const QString& value, bool asHex = false);
    TpvXMLAttribute* AddIntegerAttribute(const QString& name, int value);
    TpvXMLAttribute* AddGUIDAttribute(const QString& name, const QUuid& guid);

    // First child whose name matches ignoring case. With after, the search
    // starts behind that child; an after that is not a child finds nothing.
    TpvXMLNode* FindNode(const QString& name, const TpvXMLNode* after = nullptr) const;
    // First attribute whose name matches ignoring case. With mustExist a
    // missing attribute raises EpvXMLAttributeNotFoundException.
    TpvXMLAttribute* FindAttribute(const QString& name, bool mustExist = false) const;

    int NodeCount() const noexcept { return static_cast<int>(FNodes.size()); }
    TpvXMLNode* Node(int index) const;
    const TpvXMLNodes& Nodes() const noexcept { return FNodes; }
    int AttributeCount() const noexcept { return static_cast<int>(FAttributes.size()); }
    TpvXMLAttribute* Attribute(int index) const;
    const TpvXMLAttributes& Attributes() const noexcept { return FAttributes; }

    // A deep copy of source as a free node: name, level, CDATA text, and as
    // asked the attributes (value, level, hex flag) and the child nodes.
    static std::unique_ptr<TpvXMLNode> Copy(const TpvXMLNode& source, bool withChildren,
                                            bool withAttributes);
    // The same copy, appended to this node's children.
    TpvXMLNode* AddCopy(const TpvXMLNode& source, bool withChildren, bool withAttributes);

    // Builds the output lines of this node and its subtree and keeps them
    // in Lines().
    const QStringList& GetLines();
    const QStringList& Lines() const noexcept { return FLines; }

protected:
    virtual bool IsFileObject() const noexcept { return false; }

private:
    void AppendLines(QStringList& lines, int level) const;
    int ChildLevel(const TpvXMLNode& child, int ownLevel) const;
    TpvXMLNode* Adopt(std::unique_ptr<TpvXMLNode> node);

    QString FName;
    TpvXMLAttributes FAttributes;
    TpvXMLNodes FNodes;
    TpvXMLNode* FParent = nullptr;
    QString FText;
    bool FHasCDATA = false;
    int FLevel = 0;
    QStringList FLines;
};

enum class TpvXMLFileFormat
{
    Undetermined = 0,
    // No XML header; lines starting with "#" are comments.
    Plain = 1,
    // Starts with an XML 1.0 header.
    XML10 = 2
};

// The document: a nameless node whose children are the top-level elements.
class TpvXMLFile : public TpvXMLNode
{
public:
    static inline const QString HeaderLine =
        QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");

    TpvXMLFile();

    // Also forgets the format, the input lines and any text.
    void Clear() override;

    const QString& FileName() const noexcept { return FFileName; }
    const QStringList& InputLines() const noexcept { return FInputLines; }
    TpvXMLFileFormat FileFormat() const noexcept { return FFileFormat; }

    // Clears the tree and reads the file. The encoding comes from a byte
    // order mark (UTF-8, UTF-16 LE/BE), else it is the system encoding.
    // Elements read before an error stay in the tree.
    void LoadFromFile(const QString& fileName);
    // Reads into the tree as it is (it does not clear it first), starting
    // with the given format.
    void LoadFromStream(QIODevice* stream, TpvXMLFileFormat format);
    void LoadFromStream(const QByteArray& data, TpvXMLFileFormat format);

    // Header line first, UTF-8 with byte order mark, CR LF line ends.
    void SaveToStream(QIODevice* stream);
    // Writes through a temporary file that replaces the target only when
    // complete, so a failed save leaves an existing file as it was.
    void SaveToFile(const QString& fileName);

protected:
    bool IsFileObject() const noexcept override { return true; }

private:
    QByteArray FileContents();
    void Parse(const QString& text);

    QString FFileName;
    QStringList FInputLines;
    TpvXMLFileFormat FFileFormat = TpvXMLFileFormat::Undetermined;
};
