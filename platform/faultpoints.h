// The fault points of the host and the platform, declared once: every operation that can be made
// to fail names its point from this list (QdFaultPoint::CQdDataManager_AddToDatabase, ...), so a
// name that is not on it does not compile, and the fault sweep walks this same list.
#ifndef RADEVAD_PLATFORM_FAULTPOINTS_H
#define RADEVAD_PLATFORM_FAULTPOINTS_H

// X(identifier, name): the identifier of the point in QdFaultPoint and the name tests use (the
// operation it stands for, "Class::Member" or a free function's name). Sorted by name.
#define QD_FAULT_POINTS(X) \
    X(AfxInitExtensionModule, "AfxInitExtensionModule") \
    X(CQdDataManager_AddBlockDef, "CQdDataManager::AddBlockDef") \
    X(CQdDataManager_AddLayer, "CQdDataManager::AddLayer") \
    X(CQdDataManager_AddToDatabase, "CQdDataManager::AddToDatabase") \
    X(CQdDataManager_CQdDataManager, "CQdDataManager::CQdDataManager") \
    X(CQdDataManager_CreateIterator, "CQdDataManager::CreateIterator") \
    X(CQdDataManager_DeleteLayer, "CQdDataManager::DeleteLayer") \
    X(CQdDataManager_DeleteObject, "CQdDataManager::DeleteObject") \
    X(CQdDataManager_EndModify, "CQdDataManager::EndModify") \
    X(CQdDataManager_GetBlockDef, "CQdDataManager::GetBlockDef") \
    X(CQdDataManager_GetLayer, "CQdDataManager::GetLayer") \
    X(CQdDataManager_GetObjectA, "CQdDataManager::GetObjectA") \
    X(CQdDataManager_GetWordStyle, "CQdDataManager::GetWordStyle") \
    X(CQdDataManager_LoadFile, "CQdDataManager::LoadFile") \
    X(CQdDataManager_ModifyLayer, "CQdDataManager::ModifyLayer") \
    X(CQdDataManager_ModifyObject, "CQdDataManager::ModifyObject") \
    X(CQdDataManager_ModifyWordStyle, "CQdDataManager::ModifyWordStyle") \
    X(CQdDataManager_SetCurrentLayer, "CQdDataManager::SetCurrentLayer") \
    X(CQdDataManager_StartModify, "CQdDataManager::StartModify") \
    X(CQdDataManager_WriteFile, "CQdDataManager::WriteFile") \
    X(CQdImage_LoadImageByFile, "CQdImage::LoadImageByFile") \
    X(CStdioFile_Flush, "CStdioFile::Flush") \
    X(CStdioFile_Open, "CStdioFile::Open") \
    X(CStdioFile_Read, "CStdioFile::Read") \
    X(CStdioFile_Write, "CStdioFile::Write") \
    X(QdBlockDef_AddObject, "QdBlockDef::AddObject") \
    X(QdBlockRef_SetBlockDefID, "QdBlockRef::SetBlockDefID") \
    X(QdBlockRef_SetInsertPoint, "QdBlockRef::SetInsertPoint") \
    X(QdBlockRef_SetObjectBuf, "QdBlockRef::SetObjectBuf") \
    X(QdBlockRef_SetRotation, "QdBlockRef::SetRotation") \
    X(QdBlockRef_SetScale_x, "QdBlockRef::SetScale_x") \
    X(QdBlockRef_SetScale_y, "QdBlockRef::SetScale_y") \
    X(QdCircle_SetBAngle, "QdCircle::SetBAngle") \
    X(QdCircle_SetCenter, "QdCircle::SetCenter") \
    X(QdCircle_SetEAngle, "QdCircle::SetEAngle") \
    X(QdCircle_SetFullCircle, "QdCircle::SetFullCircle") \
    X(QdCircle_SetRadius, "QdCircle::SetRadius") \
    X(QdCurve_SetLineScale, "QdCurve::SetLineScale") \
    X(QdCurve_SetMessage, "QdCurve::SetMessage") \
    X(QdCurve_SetStyle, "QdCurve::SetStyle") \
    X(QdFile_Rename, "QdFile::Rename") \
    X(QdFile_Sync, "QdFile::Sync") \
    X(QdFile_SyncDir, "QdFile::SyncDir") \
    X(QdFile_Temp, "QdFile::Temp") \
    X(QdLayer_Frozen, "QdLayer::Frozen") \
    X(QdObject_SetColor, "QdObject::SetColor") \
    X(QdObject_SetFlag, "QdObject::SetFlag") \
    X(QdObject_SetLayerID, "QdObject::SetLayerID") \
    X(QdObject_SetView, "QdObject::SetView") \
    X(QdObject_SetVisual, "QdObject::SetVisual") \
    X(QdObject_SetWidth, "QdObject::SetWidth") \
    X(QdSText_SetAngle, "QdSText::SetAngle") \
    X(QdSText_SetBasePoint, "QdSText::SetBasePoint") \
    X(QdSText_SetHeight, "QdSText::SetHeight") \
    X(QdSText_SetText, "QdSText::SetText") \
    X(QdSText_SetWSID, "QdSText::SetWSID") \
    X(QdSText_SetWidth, "QdSText::SetWidth")

#endif
