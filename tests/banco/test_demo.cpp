#include <QDir>
#include <QFile>
#include <QFileInfo>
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

QByteArray conteudo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

// The programs read the QVX.ini beside themselves. Made for an installation that has its own (the
// Windows installer writes it before making the demo in the data folder), the demo database leaves
// that file as the administrator has it and puts no second, unread one beside the database; made
// from a build folder, whose programs have none, it writes the one they will find.
TEST(BancoDemo, WritesSettingsOnlyWhereTheProgramsHaveNone) {
    QTemporaryDir dir;
    const QString programas = dir.path() + QStringLiteral("/Programas");
    const QString dados = dir.path() + QStringLiteral("/Dados São João");
    QDir().mkpath(programas);
    const QByteArray doAdministrador = "D:\\Outra Pasta\r\n; do administrador\r\n";
    teste::gravaArquivo(programas + "/QVX.ini", doAdministrador);
    QString motivo;

    ASSERT_TRUE(demo::criaBancoDemo(dados, false, &motivo, programas)) << motivo.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dados + "/QVX.mdb"));
    EXPECT_FALSE(QFileInfo::exists(dados + "/QVX.ini"));
    EXPECT_EQ(conteudo(programas + "/QVX.ini"), doAdministrador);

    // The demo in the programs' own folder does not overwrite their settings either.
    ASSERT_TRUE(demo::criaBancoDemo(programas, false, &motivo, programas)) << motivo.toStdString();
    EXPECT_TRUE(QFileInfo::exists(programas + "/QVX.mdb"));
    EXPECT_EQ(conteudo(programas + "/QVX.ini"), doAdministrador);

    // Programs without settings of their own: the data folder gets the QVX.ini that names it.
    const QString build = dir.path() + QStringLiteral("/build");
    QDir().mkpath(build);
    ASSERT_TRUE(demo::criaBancoDemo(dados, true, &motivo, build)) << motivo.toStdString();
    EXPECT_FALSE(QFileInfo::exists(build + "/QVX.ini"));
    const Localizacao l = LocalizaBanco(dados);
    EXPECT_EQ(l.desfecho, Localizacao::Desfecho::Encontrado);
    EXPECT_EQ(QFileInfo(l.caminhoBanco).canonicalFilePath(),
              QFileInfo(dados + "/QVX.mdb").canonicalFilePath());
}

}  // namespace
}  // namespace qvx
