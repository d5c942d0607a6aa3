/*
 * Creates the demonstration database in a temporary folder, then locates, opens and reads it
 * through the same functions that serve a real database. The steps share that folder and depend on
 * their order: the refusal and the forced rewrite both need the file made at the start.
 */
#include <QTemporaryDir>

#include "apoio.h"
#include "banco/empresas.h"
#include "banco/listas.h"
#include "banco/locator.h"
#include "fixture.h"

namespace qvx {
namespace {

TEST(BancoDemo, IsFoundAndReadBackAndNeverOverwrittenUnlessAsked) {
    QTemporaryDir dir;
    QString motivo;
    ASSERT_TRUE(demo::criaBancoDemo(dir.path(), false, &motivo)) << motivo.toStdString();
    const Localizacao l = LocalizaBanco(dir.path());
    ASSERT_EQ(l.desfecho, Localizacao::Desfecho::Encontrado);
    auto banco = AbreBanco(l.caminhoBanco);
    const auto empresas = CarregaEmpresas(*banco);
    ASSERT_TRUE(empresas);
    EXPECT_EQ(empresas->first(), QStringLiteral("0001  -  Metalúrgica São João Ltda"));
    EXPECT_EQ(CarregaParametrosEscalas(*banco, empresas->last()).escalas.entradas,
              QStringList{"0001 - Nenhum Cadastro"});

    EXPECT_FALSE(demo::criaBancoDemo(dir.path(), false, &motivo));
    EXPECT_TRUE(motivo.contains("--sobrescrever"));
    // The open connection is released first, so nothing here still holds the file when it is
    // written again.
    banco.reset();
    EXPECT_TRUE(demo::criaBancoDemo(dir.path(), true, &motivo)) << motivo.toStdString();
}

}  // namespace
}  // namespace qvx
