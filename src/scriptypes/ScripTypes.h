/* The tables libscriptypes.so exports: the three type libraries of the script object model with their
   interfaces and members in vtable order. Plain C, so that the library needs no runtime of any kind;
   the program reads them through ScripTypesTables() after dlopen. */
#ifndef QARVIN_SCRIPTYPES_H
#define QARVIN_SCRIPTYPES_H

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever the layout of the structures below changes; the loader refuses another value. */
#define SCRIPTYPES_ABI 1
#define SCRIPTYPES_ENTRY "ScripTypesTables"

/* Argument and result types, numbered as automation variant types. */
enum TScripType {
  stNone = 0, /* a method without a result */
  stI4 = 3,
  stBstr = 8,
  stDispatch = 9,
  stBool = 11,
  stVariant = 12,
  stUI1 = 17,
  stUI2 = 18,
  stUI4 = 19
};

enum TScripMemberKind {
  smMethod = 0,
  smGet = 1,   /* a read-only property: one vtable entry */
  smGetPut = 2 /* a read/write property: its get and its put entry share the member id */
};

typedef struct TScripArg {
  unsigned short Type;
  const char* Name;
} TScripArg;

typedef struct TScripMember {
  int Id;
  unsigned char Kind;
  unsigned char IsDefault; /* the default member of its interface */
  unsigned short Type;     /* the method's result or the property's value */
  unsigned short ArgCount; /* a method's arguments, or an indexed property's index arguments */
  const TScripArg* Args;
  const char* Name;
} TScripMember;

typedef struct TScripInterface {
  const char* Name;
  const char* Guid;
  unsigned VtableEntries; /* after the seven of IDispatch */
  unsigned MemberCount;
  const TScripMember* Members; /* in vtable order */
} TScripInterface;

typedef struct TScripLibrary {
  int ResourceId;
  const char* Name;
  const char* Guid;
  unsigned short Major, Minor;
  unsigned Locale;
  unsigned InterfaceCount;
  const TScripInterface* Interfaces;
} TScripLibrary;

typedef struct TScripTypes {
  unsigned Abi;
  unsigned LibraryCount;
  const TScripLibrary* Libraries;
} TScripTypes;

typedef const TScripTypes* (*TScripTypesEntry)(void);

#ifdef __cplusplus
}
#endif

#endif
